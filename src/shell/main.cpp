// Process entry: hands the unchanged command line to the chosen personality.
#include "shell/app.h"

int main(int argc, char **argv) { kvn_dispatch(argc, argv); }
