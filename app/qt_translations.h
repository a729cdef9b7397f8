// Qt's own texts (stock buttons, file dialogs, the input box) in the user's language, from the
// translations Qt installs (qt6-translations-l10n), and the editor's where the package has them.
#pragma once

#include <QLocale>

namespace kolvane {

// Loads and installs the translations for [locale] (the system's by default); returns how many
// catalogues were found. Safe to call once per application.
int InstallQtTranslations(const QLocale& locale = QLocale::system());

}  // namespace kolvane
