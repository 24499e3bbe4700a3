// What the customizer's files share among themselves.
#pragma once

// A configuration row's variable name: the full one, or without "QV_".
const char* config_variable_name(int row, bool short_form);
