// The comparison order of CSC blocks (which candidate insertion is better)
// and the selection of the k best items of a list under such an order.
//
// The order is a cascade: class 5, conflicts solved (or cut when neither
// solves any), a block solving every conflict, the -cw window, the class,
// the literal estimate in units of signals with conflicts, borders under
// -nice_csc, delays under the performance aim, literals, the preference of
// the counts, delays, borders, delayed inputs and the excited size. Every
// measure is taken from the block's cache and computed there on first use.
// It is not a strict weak order, so lists are ordered only by the kit's
// stable merge sort and by csc_keep_best's insertion, never by std::sort.
//
// Exports: csc_reg_class, csc_compare_blocks, csc_block_order,
// csc_keep_best.
#include <algorithm>

#include "csc/csc_int.h"

namespace {

// -1 when a's value is smaller, 1 when b's is, else 0.
int smaller_first(double a, double b) {
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}

// Delays, critical then average (average then critical under -avg), the
// smaller first.
int compare_delays(CSC_REG *a, CSC_REG *b) {
  const int first = kvn_opts.avg ? 1 : 0;
  int result = smaller_first(csc_reg_delay(a, first), csc_reg_delay(b, first));
  if (result == 0) result = smaller_first(csc_reg_delay(a, 1 - first), csc_reg_delay(b, 1 - first));
  return result;
}

// The sum and the larger of a block's two border counts.
struct borders {
  int sum;
  int max;
};
borders borders_of(CSC_REG *block) {
  const int up = csc_reg_border_up(block);
  const int down = csc_reg_border_down(block);
  return {up + down, std::max(up, down)};
}

// Borders under -nice_csc: a difference of more than `margin`, sums before
// maxima, the smaller first.
int compare_borders(CSC_REG *a, CSC_REG *b, int margin) {
  const borders x = borders_of(a);
  const borders y = borders_of(b);
  if (x.sum < y.sum - margin) return -1;
  if (y.sum < x.sum - margin) return 1;
  if (x.max < y.max - margin) return -1;
  if (y.max < x.max - margin) return 1;
  return 0;
}

// The counts of step 2: conflicts solved, or cut when neither block solves
// any.
struct solved_counts {
  double a;
  double b;
};
solved_counts counts_of(CSC_REG *a, CSC_REG *b) {
  solved_counts counts{csc_reg_conflicts_solved(a), csc_reg_conflicts_solved(b)};
  if (counts.a == 0.0 && counts.b == 0.0) counts = {csc_reg_conflicts_cut(a), csc_reg_conflicts_cut(b)};
  return counts;
}

// The block the counts prefer: the larger count, or on equal counts fewer
// states left sharing a code (-1 a, 1 b, 0 neither).
int preference_of(CSC_REG *a, CSC_REG *b, const solved_counts &counts) {
  if (counts.a != counts.b) return counts.a > counts.b ? -1 : 1;
  return smaller_first(csc_reg_conflicts_left(a), csc_reg_conflicts_left(b));
}

// The literal estimates in units of signals with conflicts, the smaller
// first. An estimate is CSC_CONFLICT_LITERALS per signal left in conflict plus
// the literals of the others, so when one block leaves fewer signals in
// conflict (k) than the other (m), and its estimate stays below
// m x CSC_CONFLICT_LITERALS, it is the smaller in those units whatever the
// other's literals: the other's covers are not minimised for it.
int compare_conflict_units(CSC_REG *a, CSC_REG *b) {
  const int conflicts_a = csc_reg_conflict_signals(a);
  const int conflicts_b = csc_reg_conflict_signals(b);
  if (conflicts_a != conflicts_b) {
    CSC_REG *fewer = conflicts_a < conflicts_b ? a : b;
    const long more = std::max(conflicts_a, conflicts_b);
    if (csc_reg_literals(fewer) < more * CSC_CONFLICT_LITERALS) return fewer == a ? -1 : 1;
  }
  return smaller_first(csc_reg_literals(a) / CSC_CONFLICT_LITERALS, csc_reg_literals(b) / CSC_CONFLICT_LITERALS);
}

// Steps 6 to 14, between two blocks of class 5.
int compare_class5(CSC_REG *a, CSC_REG *b, int preference) {
  int result = compare_conflict_units(a, b);
  if (result == 0 && kvn_opts.nice_csc) result = compare_borders(a, b, 1);
  if (result == 0 && kvn_opt_timing_csc) result = compare_delays(a, b);
  if (result == 0) result = smaller_first(csc_reg_literals(a), csc_reg_literals(b));
  if (result == 0) result = preference;
  if (result == 0) result = compare_delays(a, b);
  if (result == 0 && kvn_opts.nice_csc) result = compare_borders(a, b, 0);
  if (result == 0) result = smaller_first(csc_reg_delayed_inputs(a), csc_reg_delayed_inputs(b));
  if (result == 0) result = -smaller_first(csc_reg_excited_size(a), csc_reg_excited_size(b));
  return result;
}

}  // namespace

int csc_reg_class(CSC_REG *block) {
  if (block->ud < 0) block->ud = csc_reg_up_valid(block) || csc_reg_down_valid(block);
  if (!block->ud) return 0;
  if (block->x < 0)
    block->x = (csc_reg_up_valid(block) && csc_reg_up_closed(block)) ||
               (csc_reg_down_valid(block) && csc_reg_down_closed(block));
  if (block->sep < 0) block->sep = csc_reg_up_valid(block) && csc_reg_down_valid(block);
  if (!block->x) return block->sep ? 2 : 1;
  if (!block->sep) return 3;
  if (block->sepv < 0)
    block->sepv = csc_reg_up_valid(block) && csc_reg_up_closed(block) && csc_reg_down_valid(block) &&
                  csc_reg_down_closed(block);
  return block->sepv ? 5 : 4;
}

int csc_compare_blocks(CSC_REG *a, CSC_REG *b) {
  const int class_a = csc_reg_class(a);
  const int class_b = csc_reg_class(b);
  if ((class_a == 5) != (class_b == 5)) return class_a == 5 ? -1 : 1;

  const solved_counts counts = counts_of(a, b);
  if (counts.a > counts.b && counts.b == 0.0) return -1;
  if (counts.a == 0.0 && counts.b > counts.a) return 1;
  const int preference = preference_of(a, b, counts);

  const double total = a->system->n_csc_conflicts;
  if (counts.a == total && counts.b < total) return -1;
  if (counts.b == total && counts.a < total) return 1;

  // The window: the single-precision -cw is promoted in the product.
  const float window = kvn_opts.cw;
  if (counts.a > counts.b) {
    if (counts.a - counts.b > window * counts.a) return -1;
  } else if (counts.b - counts.a > window * counts.b) {
    return 1;
  }

  if (class_a != class_b) return class_a > class_b ? -1 : 1;
  if (class_a < 5) return 0;
  return compare_class5(a, b, preference);
}

int csc_block_order(lsGeneric a, lsGeneric b) {
  return csc_compare_blocks(static_cast<CSC_REG *>(a), static_cast<CSC_REG *>(b));
}

void csc_keep_best(lsList list, int k, int (*order)(lsGeneric, lsGeneric), void (*drop)(lsGeneric)) {
  if (lsLength(list) <= k) return;
  const int width = std::max(k, 1);
  std::vector<lsGeneric> rest;
  lsGeneric item;
  while (lsDelBegin(list, &item) == LS_OK) rest.push_back(item);

  // The first items, sorted stably; the list record holds them meanwhile.
  for (int i = 0; i < width; ++i) lsNewEnd(list, rest[static_cast<size_t>(i)], LS_NH);
  lsSortItems(list, order);
  std::vector<lsGeneric> best;
  while (lsDelBegin(list, &item) == LS_OK) best.push_back(item);

  // Each later item goes after the last kept item not after it; the last
  // kept item then drops out.
  for (size_t r = static_cast<size_t>(width); r < rest.size(); ++r) {
    lsGeneric y = rest[r];
    size_t position = 0;
    for (size_t j = best.size(); j > 0; --j) {
      if (order(best[j - 1], y) <= 0) {
        position = j;
        break;
      }
    }
    best.insert(best.begin() + static_cast<std::ptrdiff_t>(position), y);
    lsGeneric dropped = best.back();
    best.pop_back();
    if (drop != nullptr) drop(dropped);
  }
  for (lsGeneric kept : best) lsNewEnd(list, kept, LS_NH);
}
