// The message catalog: every user-visible text of the file manager by number.
//
// The catalog file "qv-cat." + a language suffix ("C" English, "ja"
// Japanese, or another one) lies in catalog_directory.  It is loaded on the
// first request; without a usable catalog every message is "" and the
// program still works.
#pragma once
#include <string>
#include <vector>

// The text of a message, or "" when there is none (no catalog, number out of
// range).  The pointer stays valid until the catalog is reloaded or freed.
const char* get_message(int number);

// Chooses the language from the settings and loads its catalog, falling back
// to "ja" and then "C"; 0, or -1 when none could be loaded.  A catalog that
// fails its header checks leaves the one loaded before in place.
int load_catalog();

// Called when a language setting changes (QV_LANGUAGE, QV_MESSAGELANG, the
// locale variables): loads the catalog the settings now choose, when one
// was loaded already; nothing is re-read when the choice is the same file.
int catalog_reload();

// Frees the texts; the next request loads again.
void catalog_free();

// The suffixes of the further catalogs in the catalog directory (the
// current directory when that is empty): every "qv-cat.*" but "C" and "ja".
std::vector<std::string> list_catalog_languages();

// What the language choice looks at.
struct catalog_language_settings {
    int message_code = 0;               // QV_MESSAGELANG as a code: 0 none, 1 English, other Japanese
    const char* message_text = nullptr;  // QV_MESSAGELANG as written
    int display_code = 0;               // QV_LANGUAGE as a code: 1 English display
    const char* display_text = nullptr;  // QV_LANGUAGE as written (nullptr when unset)
    const char* lc_all = nullptr;        // the locale variables of the environment
    const char* lc_messages = nullptr;
    const char* lang = nullptr;
};

// The settings as the program has them now.
catalog_language_settings current_language_settings();

// The suffix those settings choose: QV_MESSAGELANG's code, else its text,
// else QV_LANGUAGE (1 "C", any other setting "ja"); with neither set, the
// host's locale: LC_ALL, LC_MESSAGES or LANG beginning with "ja" chooses
// "ja", any other locale (or none) "C".
std::string choose_catalog_language(const catalog_language_settings& settings);
