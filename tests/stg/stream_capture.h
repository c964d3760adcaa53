// Test helper: the text a printer writes to a stream.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

inline std::string printed(const std::function<void(FILE *)> &print) {
  char *buffer = nullptr;
  size_t length = 0;
  FILE *stream = open_memstream(&buffer, &length);
  print(stream);
  std::fclose(stream);
  std::string text(buffer, length);
  std::free(buffer);
  return text;
}
