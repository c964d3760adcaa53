// Counted output and node listings: the two column-counting writers through
// which the netlists are printed (strings, characters, node names and
// formatted items), and the two debug listings of the mapper (the fanin
// order of a node and its function as a sum of products).
//
// Each writer counts the characters written since the last newline. When a
// break string is set and a string would take the column past the line
// length, the break string is written first. Nothing sets a break string in
// this program, so no line is ever broken. Formatted items are built in a
// growing buffer: any length is written whole.
//
// Exports: kvn_puts_counted, kvn_putc_counted, kvn_puts_node_name,
// kvn_printf_counted, io_puts_counted, io_putc_counted, io_print_counted,
// kvn_set_line_break, kvn_print_fanin_order, kvn_print_node_sop.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "mapping/mapping.h"

namespace {

struct counted_writer {
  size_t column = 0;
  size_t line_length = 32000;
  bool has_break = false;
  std::string break_text;

  void put_char(FILE *file, char c) {
    std::putc(c, file);
    column = c == '\n' ? 0 : column + 1;
  }

  void put_text(FILE *file, const char *text, size_t length) {
    if (has_break && column + length > line_length) {
      for (char c : break_text) put_char(file, c);
    }
    for (size_t i = 0; i < length; i++) put_char(file, text[i]);
  }
};

counted_writer netlist_writer;  // the kvn_ routines
counted_writer second_writer;   // the io_ routines

std::string format_item(const char *format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

void put_string(counted_writer &writer, FILE *file, const std::string &text) {
  writer.put_text(file, text.data(), text.size());
}

void put_character(counted_writer &writer, FILE *file, int c) {
  char ch = static_cast<char>(c);
  writer.put_text(file, &ch, 1);
}

}  // namespace

void kvn_puts_counted(FILE *file, const char *text) { put_string(netlist_writer, file, text); }

void kvn_putc_counted(FILE *file, int c) { put_character(netlist_writer, file, c); }

void kvn_puts_node_name(FILE *file, node_t *node) { put_string(netlist_writer, file, kvn_net_node_name(node, 0)); }

void kvn_printf_counted(FILE *file, const char *format, ...) {
  va_list args;
  va_start(args, format);
  put_string(netlist_writer, file, format_item(format, args));
  va_end(args);
}

void io_puts_counted(FILE *file, const char *text) { put_string(second_writer, file, text); }

void io_putc_counted(FILE *file, int c) { put_character(second_writer, file, c); }

void io_print_counted(FILE *file, const char *format, ...) {
  va_list args;
  va_start(args, format);
  put_string(second_writer, file, format_item(format, args));
  va_end(args);
}

void kvn_set_line_break(const char *text, int length) {
  netlist_writer.has_break = text != nullptr;
  netlist_writer.break_text = text != nullptr ? text : "";
  netlist_writer.line_length = static_cast<size_t>(length);
}

// ---------------------------------------------------------------- listings

void kvn_print_fanin_order(FILE *file, node_t *node) {
  kvn_puts_counted(file, "fanin order = ");
  for (int i = 0; i < node->nin; i++) kvn_puts_counted(file, node->fanin[i]->name);
  // A feedback variable without its node (before the cone mapping names it)
  // has nothing to show.
  const kvn_node_map *record = KVN_MAP(node);
  if (record != nullptr && record->fb_node != nullptr) {
    kvn_printf_counted(file, record->fb != nullptr ? " feedbak at [%s]" : " fake feedbak at [%s]",
                       record->fb_node->name);
  }
  kvn_puts_counted(file, "\n");
}

void kvn_print_node_sop(FILE *file, node_t *node) {
  kvn_puts_counted(file, node->name);
  kvn_puts_counted(file, " = ");
  if (node->type == PRIMARY_OUTPUT) {
    kvn_puts_node_name(file, node_get_fanin(node, 0));
    kvn_puts_counted(file, ";\n");
    return;
  }
  sf_family cover = node->cover;
  int cubes = cover != nullptr ? cover->count : 0;
  if (cover != nullptr && cubes == 0) {
    kvn_puts_counted(file, "0;\n");
    return;
  }
  if (cubes == 1 && cube_literal_count(sf_get(cover, 0)) == 0) {
    kvn_puts_counted(file, "1;\n");
    return;
  }
  for (int c = cubes - 1; c >= 0; c--) {
    if (c != cubes - 1) kvn_puts_counted(file, " + ");
    sf_set cube = sf_get(cover, c);
    bool first = true;
    for (int i = 0; i < node->nin; i++) {
      int pair = cube_pair(cube, i);
      if (pair == 3) continue;
      if (!first) kvn_putc_counted(file, '*');
      first = false;
      if (pair == 1) kvn_putc_counted(file, '!');
      kvn_puts_node_name(file, node->fanin[i]);
    }
  }
  kvn_puts_counted(file, "; \n");
}
