// The editor's colouring for scripts in the Basic dialect: comments (' and REM), strings,
// numbers and the dialect's keywords, line by line.
#pragma once

#include <Qsci/qscilexercustom.h>

namespace kolvane {

class BasicLexer : public QsciLexerCustom {
    Q_OBJECT

  public:
    enum Style { kDefault = 0, kComment = 1, kString = 2, kNumber = 3, kKeyword = 4 };

    explicit BasicLexer(QObject* parent = nullptr);

    const char* language() const override { return "Basic"; }
    QString description(int style) const override;
    void styleText(int start, int end) override;
};

}  // namespace kolvane
