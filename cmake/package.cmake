# The Debian package of the installed layout: `cpack -G DEB` in the build folder writes
# kolvane_VERSION_ARCH.deb. The libraries the programs link are found by dpkg-shlibdeps; what
# they need at run time without linking it is named here, each with its reason.

# The Debian package that holds [library] (a file found at configure time; symbolic links are
# followed to the versioned file the package ships), or nothing when dpkg does not know it.
function(kolvane_debian_package_of library result)
  set(${result} "" PARENT_SCOPE)
  if(NOT library OR NOT EXISTS "${library}")
    return()
  endif()
  file(REAL_PATH "${library}" real)
  execute_process(COMMAND dpkg-query --search "${real}"
                  OUTPUT_VARIABLE owner RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND owner MATCHES "^([^:, ]+)")
    set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
  endif()
endfunction()

# Adds the package of each library named to [list_name]; a library that belongs to no package
# is left out with a warning (a build against libraries of one's own).
function(kolvane_add_packages_of list_name)
  set(packages ${${list_name}})
  foreach(library ${ARGN})
    kolvane_debian_package_of("${library}" package)
    if(package)
      list(APPEND packages ${package})
    else()
      message(WARNING "No Debian package holds ${library}: the package will not depend on it")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  set(${list_name} ${packages} PARENT_SCOPE)
endfunction()

foreach(backend sqlite3 postgresql mysql odbc firebird)
  find_library(KOLVANE_SOCI_${backend}_LIBRARY NAMES soci_${backend})
endforeach()

# Needed by every run or every window:
# - ICU (util/icu_library.cpp opens it at the first charset conversion; narrow text is GBK by
#   default, so nearly every script needs it);
# - libcurl (hostlib/http/curl_library.cpp, at the first download);
# - SQLite (hostlib/global/sqlite_library.cpp, GetCookie) and SOCI's SQLite backend (the
#   database objects load their backend when a connection opens; SQLite needs no server);
# - xdg-utils: xdg-open serves the shell's open action of scripts, xdg-mime the window's
#   registration of .kvn files;
# - shared-mime-info: update-mime-database, which that registration runs;
# - libqt6svg6: Qt's SVG image plugin, which draws the window's icon (a plugin, so no library
#   of it is linked).
set(KOLVANE_PACKAGE_DEPENDS xdg-utils shared-mime-info libqt6svg6)
kolvane_add_packages_of(KOLVANE_PACKAGE_DEPENDS ${path_icuuc} ${path_icui18n} ${path_curl}
                        ${path_sqlite3} ${KOLVANE_SOCI_sqlite3_LIBRARY})
# The other database backends, loaded only for connections of their kind: recommended, so a
# default installation has them and a small one may leave them out. Qt's own translations (stock
# buttons and file dialogs in the user's language) are data files, recommended the same way.
set(KOLVANE_PACKAGE_RECOMMENDS qt6-translations-l10n)
kolvane_add_packages_of(KOLVANE_PACKAGE_RECOMMENDS ${KOLVANE_SOCI_postgresql_LIBRARY}
                        ${KOLVANE_SOCI_mysql_LIBRARY} ${KOLVANE_SOCI_odbc_LIBRARY}
                        ${KOLVANE_SOCI_firebird_LIBRARY})
list(JOIN KOLVANE_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN KOLVANE_PACKAGE_RECOMMENDS ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kolvane)
set(CPACK_PACKAGE_VENDOR "Kolvane developers")
set(CPACK_PACKAGE_CONTACT "Kolvane maintainers <maintainers@users.noreply.c-seed-0f01754e.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor and runner for automation and web-scraping scripts")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kolvane edits and runs scripts that download web pages and cut them apart.\n"
    "Scripts are written in a small JavaScript-like language (Pascal, C and Basic\n"
    "dialects too). The library downloads pages with the right charset, matches\n"
    "regular expressions, turns HTML into text, converts encodings, and reads and\n"
    "writes files and SQL databases.\n"
    "\n"
    "The package holds the editor window (kolvane) and the headless runner\n"
    "(kolvane-run), and registers .kvn script files with the desktop.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian ships stripped programs; the symbols stay in the build folder.
set(CPACK_STRIP_FILES ON)
include(CPack)
