// Equation printers of nodes: a node's factored form printed on one line in
// the equation syntax of the netlist writers or in Verilog syntax. Both
// walk the same tree; only the tokens and the leaf names differ.
//
// Exports: kvn_print_netlist_name, kvn_print_verilog_name,
// kvn_print_node_ff, kvn_print_node_verilog.
#include <cstdio>
#include <cstdlib>

#include "network/network.h"

// Prints a node's factored form by recursive descent, with a print_syntax table supplying the
// tokens and the leaf-name hook. Both public printers go through print_node, which has the form
// built before print_form walks it. The tree a b' + c prints as "a b' + c" in equation syntax and
// "a & ~b | c" in Verilog. No newline is written, so ending the line is up to the caller.
node_print_name_fn kvn_print_netlist_name = nullptr;
node_print_name_fn kvn_print_verilog_name = nullptr;

namespace {

struct print_syntax {
  const char *zero, *one, *and_sep, *or_sep;
  bool prefix_not;  // "~" before the operand, else "'" after it
  // Points to the hook variable, not to its value, so a hook installed later is still picked up at
  // each leaf.
  node_print_name_fn *name_hook;
};

const print_syntax kEquationSyntax = {"-0-", "-1-", " ", " + ", false, &kvn_print_netlist_name};
const print_syntax kVerilogSyntax = {"1'b0", "1'b1", " & ", " | ", true, &kvn_print_verilog_name};

std::string leaf_name(const print_syntax &syntax, node_t *fanin) {
  node_print_name_fn hook = *syntax.name_hook;
  // Nodes outside a network, or with no hook installed, fall back to node_display_name.
  if (fanin->network != nullptr && hook != nullptr) return hook(fanin);
  return node_display_name(fanin);
}

[[noreturn]] void wrong_type(FILE *fp) {
  std::fflush(fp);
  std::fputs("*** INTERNAL ERROR: ft internal error, wrong type\n", stderr);
  util_exit(1);
}

void print_form(FILE *fp, const print_syntax &syntax, node_t *node, const factored_form *form) {
  switch (form->type) {
    case FT_ZERO: std::fputs(syntax.zero, fp); return;
    case FT_ONE: std::fputs(syntax.one, fp); return;
    case FT_LEAF: std::fputs(leaf_name(syntax, node_get_fanin(node, form->index)).c_str(), fp); return;
    case FT_INV: {
      const factored_form *operand = form->first_child;
      if (syntax.prefix_not) {
        // In Verilog ~ binds tighter than & and |, so ~a & b would negate only a.
        bool group = operand->type == FT_AND || operand->type == FT_OR;
        std::fputs(group ? "~(" : "~", fp);
        print_form(fp, syntax, node, operand);
        if (group) std::fputs(")", fp);
      } else {
        print_form(fp, syntax, node, operand);
        std::fputs("'", fp);
      }
      return;
    }
    case FT_OR:
    case FT_AND: {
      bool is_and = form->type == FT_AND;
      for (const factored_form *child = form->first_child; child != nullptr; child = child->next_sibling) {
        if (child != form->first_child) std::fputs(is_and ? syntax.and_sep : syntax.or_sep, fp);
        // Only a sum inside a product needs parentheses, as in (a + b) c; a product inside a sum
        // already binds tighter.
        bool group = is_and && child->type == FT_OR;
        if (group) std::fputs("(", fp);
        print_form(fp, syntax, node, child);
        if (group) std::fputs(")", fp);
      }
      return;
    }
    default: wrong_type(fp);
  }
}

void print_node(FILE *fp, const print_syntax &syntax, node_t *node) {
  // This must come first, because the tree printed next is read from node->ftree.
  factor_node_if_needed(node);
  print_form(fp, syntax, node, node->ftree);
}

}  // namespace

void kvn_print_node_ff(FILE *fp, node_t *node) { print_node(fp, kEquationSyntax, node); }

void kvn_print_node_verilog(FILE *fp, node_t *node) { print_node(fp, kVerilogSyntax, node); }
