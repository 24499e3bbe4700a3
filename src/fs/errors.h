// Error texts of the system's error table, and the mapping of host errors
// onto the numbers the program knows.
#pragma once

// The text for an error number: "No such file or directory" (2) ...;
// "Unknown error" outside 0-34.
const char* error_text(int error);
