// Algebraic substitution of one node into another: f is rewritten as
// g q + r (and, when asked, also over the complement of g), keeping its
// identity (names, network, fanouts).
//
// Exports: node_substitute, node_substitute_divide.
#include "network/network_int.h"

int node_substitute_divide(node_t *f, node_t *g, node_t **result, int phase) {
  node_t *divisor = phase == 1 ? g : node_not(g);
  node_t *remainder;
  node_t *quotient = node_div(f, divisor, &remainder);
  if (divisor != g) node_free(divisor);
  if (node_function(quotient) == NODE_0) {
    node_free(quotient);
    *result = remainder;
    return 0;
  }
  node_t *literal = node_make_literal(g, phase);
  node_t *product = node_and(quotient, literal);
  *result = node_or(product, remainder);
  node_free(literal);
  node_free(product);
  node_free(quotient);
  node_free(remainder);
  return 1;
}

int node_substitute(node_t *f, node_t *g, int with_complement) {
  auto is_terminal = [](node_t *node) { return node->type == PRIMARY_INPUT || node->type == PRIMARY_OUTPUT; };
  if (is_terminal(f) || is_terminal(g) || f == g) return 0;
  if (f->cover == nullptr || g->cover == nullptr) {
    network_fatal("substitute", 34, "node_substitute: node does not have a function");
  }
  if (!node_support_contains(f, g)) return 0;
  node_t *h;
  int changed = node_substitute_divide(f, g, &h, 1);
  if (with_complement) {
    node_t *h2;
    if (node_substitute_divide(h, g, &h2, 0)) changed = 1;
    node_free(h);
    h = h2;
  }
  if (changed) {
    node_replace(f, h);
  } else {
    node_free(h);
  }
  return changed;
}
