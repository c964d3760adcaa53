// Factored forms: building a node's factored form by repeated algebraic
// division (most frequent literal or best kernel as divisor), the literal
// count of the form, and its printer with a 60-column wrap.
//
// Factoring holds the function in temporary factor nodes; every factor node
// made during one build is recorded and released at its end, whether or not
// a substitution attached it to the tree. Factor nodes are recognised by
// that record (not by their type), so a node's real fanins may be of any
// type. The recursion stops on a divisor that does not divide f, and does not
// factor f again after substitutions that left it unchanged (it would only
// choose the same divisor again, for ever).
//
// Exports: factor_node_by_literal_divisor, factor_node_by_best_kernel,
// factor_node_if_needed, ft_free_node_form, ft_free_tree, ft_expr_new,
// node_factored_literal_count, ft_set_print_width, ft_print_node,
// best_literal, ft_literal_divisor, ft_pick_literal_divisor,
// ft_pick_kernel_divisor.
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "network/network_int.h"

namespace {

int print_width = 0;  // set to 60 by ft_set_print_width

// The factor nodes of one build, in creation order.
struct FactorRecord {
  std::vector<node_t *> nodes;
  std::set<int> ids;
  void add(node_t *node) {
    nodes.push_back(node);
    ids.insert(node->id);
  }
  bool has(const node_t *node) const { return ids.count(node->id) > 0; }
};

FactorRecord *current_record = nullptr;

}  // namespace

// ---------------------------------------------------------------- trees

factored_form *ft_expr_new(int type, int index, factored_form *next_sibling, factored_form *first_child) {
  factored_form *form = ALLOC(factored_form, 1);
  form->type = type;
  form->index = index;
  form->next_sibling = next_sibling;
  form->first_child = first_child;
  return form;
}

void ft_free_tree(factored_form *tree) {
  while (tree != nullptr) {
    factored_form *next = tree->next_sibling;
    ft_free_tree(tree->first_child);
    FREE(tree);
    tree = next;
  }
}

void ft_free_node_form(node_t *node) {
  ft_free_tree(node->ftree);
  node->ftree = nullptr;
}

// ---------------------------------------------------------------- divisors

node_t *best_literal(node_t *f, node_t *q) {
  int *f_counts = node_literal_count(f);
  int *q_counts = node_literal_count(q);
  int best = -1;
  int best_fanin = -1;
  int best_phase = 1;
  for (int i = 0; i < f->nin; i++) {
    for (int j = 0; j < q->nin; j++) {
      if (q->fanin[j] != f->fanin[i]) continue;
      if (q_counts[2 * j] > 0 && f_counts[2 * i] > best) {
        best = f_counts[2 * i];
        best_fanin = i;
        best_phase = 1;
      }
      if (q_counts[2 * j + 1] > 0 && f_counts[2 * i + 1] > best) {
        best = f_counts[2 * i + 1];
        best_fanin = i;
        best_phase = 0;
      }
    }
  }
  FREE(f_counts);
  FREE(q_counts);
  NET_ASSERT(best_fanin >= 0);
  return node_make_literal(f->fanin[best_fanin], best_phase);
}

node_t *ft_literal_divisor(node_t *f) {
  node_t *g = node_copy_record(f);
  int divisions = 0;
  for (;;) {
    int *counts = node_literal_count(g);
    int best = -1;
    int best_entry = -1;
    for (int k = 2 * g->nin - 1; k >= 0; k--) {
      if (counts[k] > best) {
        best = counts[k];
        best_entry = k;
      }
    }
    FREE(counts);
    if (best <= 1) break;
    node_t *literal = node_make_literal(g->fanin[best_entry / 2], best_entry % 2 == 0 ? 1 : 0);
    node_t *quotient = node_div(g, literal, nullptr);
    node_free(g);
    node_free(literal);
    g = quotient;
    divisions++;
  }
  if (divisions == 0) {
    node_free(g);
    return nullptr;
  }
  return g;
}

node_t *ft_pick_literal_divisor(node_t *f) { return ft_literal_divisor(f); }
node_t *ft_pick_kernel_divisor(node_t *f) { return kernel_best_by_rectangles(f); }

// ---------------------------------------------------------------- factoring

static node_t *new_factor(node_t *node) {
  current_record->add(node);
  return node;
}

static void factor_generic(node_t *f, node_t *(*choose)(node_t *));

static void factor_generic_literal(node_t *f, node_t *q, node_t *(*choose)(node_t *)) {
  node_t *literal = best_literal(f, q);
  node_t *q1 = node_div(f, literal, nullptr);
  node_t *common = node_largest_cube_divisor(q1);
  node_t *divisor = node_and(literal, common);
  node_t *q2 = new_factor(node_div(f, divisor, nullptr));
  node_free(q1);
  node_free(common);
  node_free(divisor);
  node_free(literal);
  // An unchanged f would choose the same divisor again: recurse on f only
  // when the substitution rewrote it.
  if (node_substitute(f, q2, 0)) factor_generic(f, choose);
  factor_generic(q2, choose);
}

static void factor_generic_common_cube(node_t *f, node_t *q, node_t *(*choose)(node_t *)) {
  node_t *c1 = node_largest_cube_divisor(q);
  node_t *cube_free_q = new_factor(node_div(q, c1, nullptr));
  node_t *d = node_div(f, cube_free_q, nullptr);
  node_t *c2 = node_largest_cube_divisor(d);
  node_t *cube_free_d = new_factor(node_div(d, c2, nullptr));
  node_free(c1);
  node_free(d);
  node_free(c2);
  int changed = node_substitute(f, cube_free_q, 0);
  if (node_substitute(f, cube_free_d, 0)) changed = 1;
  if (changed) factor_generic(f, choose);
  factor_generic(cube_free_q, choose);
  factor_generic(cube_free_d, choose);
}

static void factor_generic(node_t *f, node_t *(*choose)(node_t *)) {
  node_t *divisor = choose(f);
  if (divisor == nullptr) return;
  node_t *q = node_div(f, divisor, nullptr);
  node_free(divisor);
  if (node_num_cube(q) == 0) {
    // A divisor that does not divide leaves f a sum of products.
    node_free(q);
    return;
  }
  if (node_num_cube(q) == 1) {
    factor_generic_literal(f, q, choose);
  } else {
    factor_generic_common_cube(f, q, choose);
  }
  node_free(q);
}

// The tree of factor node t, whose leaves index the fanins of `node`.
static factored_form *tree_of_factor(node_t *node, node_t *t);

static factored_form *tree_of_fanin(node_t *node, node_t *fanin) {
  if (current_record->has(fanin)) return tree_of_factor(node, fanin);
  int index = node_get_fanin_index(node, fanin);
  NET_ASSERT(index >= 0);
  return ft_expr_new(FT_LEAF, index, nullptr, nullptr);
}

// Links `items` as siblings; one item stands alone, several go under `type`.
static factored_form *join(int type, const std::vector<factored_form *> &items) {
  for (size_t k = 0; k + 1 < items.size(); k++) items[k]->next_sibling = items[k + 1];
  if (items.size() == 1) return items[0];
  return ft_expr_new(type, -1, nullptr, items[0]);
}

static factored_form *tree_of_factor(node_t *node, node_t *t) {
  if (t->cover == nullptr) node_fail_with_code(0);
  int cubes = t->cover->count;
  if (cubes == 0) network_fatal("ft_util", 227, "Error: function is not SCC minimum");
  std::vector<factored_form *> terms;
  for (int c = cubes - 1; c >= 0; c--) {
    sf_set cube = sf_get(t->cover, c);
    std::vector<factored_form *> literals;
    int i;
    node_t *fanin;
    foreach_fanin(t, i, fanin) {
      int pair = cube_pair(cube, i);
      if (pair == 3) continue;
      factored_form *operand = tree_of_fanin(node, fanin);
      if (pair == 1) operand = ft_expr_new(FT_INV, -1, nullptr, operand);
      literals.push_back(operand);
    }
    if (literals.empty()) network_fatal("ft_util", 213, "Error: function is not SCC minimum");
    terms.push_back(join(FT_AND, literals));
  }
  return join(FT_OR, terms);
}

static void factor_node_with(node_t *node, node_t *(*choose)(node_t *)) {
  ft_free_node_form(node);
  node_clear_base_flags(node);
  FactorRecord record;
  FactorRecord *outer = current_record;
  current_record = &record;
  node_t *top = node_copy_record(node);
  top->type = UNATTACHED;
  record.add(top);
  factor_generic(top, choose);
  switch (node_function(top)) {
    case NODE_0: node->ftree = ft_expr_new(FT_ZERO, -1, nullptr, nullptr); break;
    case NODE_1: node->ftree = ft_expr_new(FT_ONE, -1, nullptr, nullptr); break;
    default: node->ftree = tree_of_factor(node, top); break;
  }
  for (node_t *factor : record.nodes) node_free(factor);
  current_record = outer;
}

void factor_node_by_literal_divisor(node_t *node) { factor_node_with(node, ft_pick_literal_divisor); }
void factor_node_by_best_kernel(node_t *node) { factor_node_with(node, ft_pick_kernel_divisor); }

void factor_node_if_needed(node_t *node) {
  if (node->ftree == nullptr) factor_node_by_literal_divisor(node);
}

// ---------------------------------------------------------------- counting, printing

static int count_leaves(const factored_form *form) {
  int leaves = 0;
  for (; form != nullptr; form = form->next_sibling) {
    leaves += form->type == FT_LEAF ? 1 : count_leaves(form->first_child);
  }
  return leaves;
}

int node_factored_literal_count(node_t *node) {
  if (node->type == PRIMARY_INPUT || node->type == PRIMARY_OUTPUT) return 0;
  factor_node_if_needed(node);
  return count_leaves(node->ftree);
}

void ft_set_print_width() { print_width = 60; }

static void print_form(FILE *fp, node_t *node, const factored_form *form, int *column) {
  switch (form->type) {
    case FT_ZERO: std::fputs("-0-", fp); return;
    case FT_ONE: std::fputs("-1-", fp); return;
    case FT_LEAF: {
      std::string text = node_display_name(node_get_fanin(node, form->index));
      int length = static_cast<int>(text.size());
      if (*column + length > print_width) {
        std::fputs("\n\t", fp);
        *column = 0;
      }
      std::fputs(text.c_str(), fp);
      *column += length;
      return;
    }
    case FT_INV:
      print_form(fp, node, form->first_child, column);
      std::fputs("'", fp);
      *column += 1;
      return;
    case FT_OR:
      for (const factored_form *child = form->first_child; child != nullptr; child = child->next_sibling) {
        if (child != form->first_child) {
          std::fputs(" + ", fp);
          *column += 3;
        }
        print_form(fp, node, child, column);
      }
      return;
    case FT_AND:
      for (const factored_form *child = form->first_child; child != nullptr; child = child->next_sibling) {
        if (child != form->first_child) {
          std::fputs(" ", fp);
          *column += 1;
        }
        if (child->type == FT_OR) std::fputs("(", fp);
        print_form(fp, node, child, column);
        if (child->type == FT_OR) std::fputs(")", fp);
      }
      return;
    default:
      std::fflush(fp);
      std::fputs("ft internal error, wrong type\n", stderr);
      util_exit(255);
  }
}

void ft_print_node(FILE *fp, node_t *node) {
  factor_node_if_needed(node);
  int column = 0;
  print_form(fp, node, node->ftree, &column);
}
