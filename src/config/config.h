// The configuration variables: QV_ shell variables with a type, a default
// and a place where their evaluated value is kept.  Every assignment or
// unset of a shell variable calls config_changed, so a setting takes effect
// at once.
#pragma once
#include <string>

// The evaluated values, one member per row that has storage.
struct config_settings {
    int basiccustom = 0;
    int sorttype = 0;
    int displaymode = 0;
    int sorttree = 0;
    int writefs = 0;
    int progressbar = 0;
    int precopymenu = 0;
    int defcolumns = 2;
    int minfilename = 12;
    int widedigit = 0;
    int sizeunit = 0;
    std::string histfile;
    std::string dirhistfile;
    int histsize = 50;
    int dirhist = 50;
    int savehist = 50;
    int savedirhist = 50;
    int histumask = 022;
    int dirhistumask = 022;
    int dircountlimit = 50;
    int dosdrive = 0;  // bit 0: emulate raw FAT on lower-case letters; bit 1: BIOS partitions
    int second = 0;
    int autoupdate = 0;
    int tradlayout = 0;
    int sizeinfo = 0;
    int funclayout = 1005;
    int ansicolor = 0;
    std::string ansipalette;
    std::string editmode = "emacs";  // empty: no key layout
    int loopcursor = 0;
    std::string tmpdir;
    int tmpumask = 022;
    std::string rrpath;
    std::string precedepath;
    std::string ps1 = "$ ";
    std::string ps2 = "> ";
    int dumbshell = 0;
    std::string logfile;
    int logsize = 1024;
    int loglevel = 0;
    int thruargs = 0;
    int unicodebuffer = 0;
    int language = 0;
    int messagelang = 0;
    std::string messagelang_text;
};
extern config_settings config;

int config_lookup(const char* name, int length, bool* short_form = nullptr);
const char* config_value_text(int row);
void config_evaluate(int row);
void config_evaluate_all();
void config_changed(const char* name, int length);
