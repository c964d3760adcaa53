// Stream option values of the main personality: "-" names standard output.
//
// Exports: kvn_stream_name.
#include "shell/shell.h"

const char *kvn_stream_name(const std::string &value) { return value == "-" ? nullptr : value.c_str(); }
