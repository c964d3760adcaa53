// The BDD package: reduced ordered binary decision diagrams with complement
// edges, on the package's own memory manager.
//
// A function is held through a `bdd_handle`: the address of a vertex with the
// complement mark in bit 0 (NOT f is f with bit 0 flipped and never
// allocates). Two handles are equal exactly when they denote the same
// function. A null handle means "no function": every operation returns null
// (or -1, 0 or 5 where it returns a number) for a null BDD argument.
//
// References. Unless said otherwise an operation that returns a BDD returns a
// NEW REFERENCE: the caller gives it back with bdd_free (or drops it
// wholesale with bdd_reset_refs). BDD arguments are BORROWED: they stay the
// caller's. Variables and the two constants are permanent: freeing them is a
// no-op and they need not be freed. An argument whose vertex has no external
// reference is the fatal "bdd_check_arguments: argument has zero references".
//
// Messages: "BDD library: warning: %s\n" (the operation goes on with a
// fallback), "BDD library: error: %s\n" (abort), "BDD manager: fatal
// error\n" (node limit or reordering inside an operation: exit status 1),
// "Memory management library: error: %s\n" (exit status 1).
//
// Exports: the manager (bdd_open_manager, bdd_close_manager, settings and
// hooks), variables and blocks, references (bdd_free, bdd_retain,
// bdd_take_reference, bdd_reset_refs, bdd_collect_garbage), the nine
// connectives, associations with quantification, relational product and
// substitution, composition, cofactor, restriction, exchange of variables,
// queries, and reordering.
#pragma once

#include <cstdint>
#include <vector>

struct bdd_vertex;
typedef bdd_vertex *bdd_handle;
struct bdd_mgr;
struct bdd_block_rec;

// A reordering method as selected by bdd_set_reorder_method.
typedef void (*bdd_reorder_method)(bdd_mgr *mgr);
// The overflow hook: called when the node count reaches the limit less 1000.
typedef void (*bdd_overflow_hook)(bdd_mgr *mgr, void *arg);
// The abort hook (never installed by the program).
typedef void (*bdd_abort_hook)(bdd_mgr *mgr, void *arg, long word1, long word2);

// ---------------------------------------------------------------- manager

// Returns a new manager with the constant one made; no variables.
bdd_mgr *bdd_open_manager();
// Frees everything the manager owns (every handle of it becomes invalid).
void bdd_close_manager(bdd_mgr *mgr);

// Sets the node limit (negative: none) and returns the previous one; a
// positive limit below the collection threshold lowers the threshold.
long bdd_limit_nodes(bdd_mgr *mgr, long limit);
void bdd_set_overflow_hook(bdd_mgr *mgr, bdd_overflow_hook fn, void *arg);
// Returns the overflow flag and clears it.
int bdd_take_overflow_flag(bdd_mgr *mgr);
void bdd_set_abort_hook(bdd_mgr *mgr, bdd_abort_hook fn, void *arg);
// Sets the cache-to-vertex ratio (clamped to 1..32); returns the previous one.
int bdd_cache_size_ratio(bdd_mgr *mgr, int ratio);
// Vertices in the unique table (garbage included until collected).
long bdd_live_node_count(bdd_mgr *mgr);
const char *bdd_version_text();

// Statistics read by tests, the benchmark and reports.
struct bdd_stats {
  long node_count, gc_threshold, node_limit, gc_count, nodes_collected, find_count;
  long cache_size, cache_entries, cache_lookups, cache_hits, cache_insertions, cache_collisions;
  long var_count, peak_node_count, level_exchanges;
};
bdd_stats bdd_get_stats(bdd_mgr *mgr);

// ---------------------------------------------------------------- variables

// Creates a variable at order position 0..var_count and returns it
// (permanent). Positions at or after it move down by one.
bdd_handle bdd_new_var(bdd_mgr *mgr, int position);
bdd_handle bdd_new_var_at_start(bdd_mgr *mgr);
bdd_handle bdd_new_var_at_end(bdd_mgr *mgr);
// At v's position / one after it; borrows v (warns when v is not a positive
// variable and uses its top variable, a constant puts the variable last).
bdd_handle bdd_new_var_before(bdd_mgr *mgr, bdd_handle v);
bdd_handle bdd_new_var_after(bdd_mgr *mgr, bdd_handle v);
// The variable at a position / with an id (permanent); null when out of range.
bdd_handle bdd_var_by_index(bdd_mgr *mgr, int position);
bdd_handle bdd_var_by_id(bdd_mgr *mgr, int id);
int bdd_var_count(bdd_mgr *mgr);
// The constants (permanent, nothing to free).
bdd_handle bdd_const_one(bdd_mgr *mgr);
bdd_handle bdd_const_zero(bdd_mgr *mgr);

// Makes the n variables from v's position on one block that reordering moves
// as a whole; returns the block (owned by the manager). Borrows v.
bdd_block_rec *bdd_new_var_block(bdd_mgr *mgr, bdd_handle v, int n);

// ---------------------------------------------------------------- references

// Adds one external reference to f (checked) and returns f.
bdd_handle bdd_retain(bdd_mgr *mgr, bdd_handle f);
// Adds one external reference without any check (to re-take a BDD after
// bdd_reset_refs).
void bdd_take_reference(bdd_mgr *mgr, bdd_handle f);
// Drops one external reference; null and permanent vertices are ignored.
void bdd_free(bdd_mgr *mgr, bdd_handle f);
// Drops every reference at once: afterwards only variables, constants and
// the members of listed associations hold references. Frees nothing; the
// caller re-takes what it keeps with bdd_take_reference and forgets the rest.
void bdd_reset_refs(bdd_mgr *mgr);
// One collection now (mark, cache purge, sweep).
void bdd_collect_garbage(bdd_mgr *mgr);
// Clears every temporary count, collects and recomputes the threshold.
void bdd_flush_temps(bdd_mgr *mgr);

// Checks n handles: 0 when one of them is null, else 1; a non-null handle
// without external references is fatal (all are checked).
int bdd_check_arguments(int n, ...);
// The same check on each element of a null-terminated array.
void bdd_check_argument_array(bdd_handle *array);
void bdd_report_warning(const char *text);
[[noreturn]] void bdd_report_error(const char *text);

// ---------------------------------------------------------------- vertices

// NOT f as a new reference (f's vertex gains one reference).
bdd_handle bdd_negation(bdd_mgr *mgr, bdd_handle f);
// The top variable of f (permanent); a constant warns and returns f.
bdd_handle bdd_if(bdd_mgr *mgr, bdd_handle f);
// Position / id of f's top variable; -1 for a constant or null.
int bdd_if_position(bdd_mgr *mgr, bdd_handle f);
int bdd_if_var_id(bdd_mgr *mgr, bdd_handle f);
// Cofactor by the top variable set to 1 / 0, as a new reference; a constant
// warns and returns f without a new reference.
bdd_handle bdd_then(bdd_mgr *mgr, bdd_handle f);
bdd_handle bdd_else(bdd_mgr *mgr, bdd_handle f);
// 5 null, 1 zero, 2 one, 6 other terminal, 3 positive variable, 4 negative
// variable, 0 any other function.
int bdd_kind(bdd_mgr *mgr, bdd_handle f);

// ---------------------------------------------------------------- connectives
// Each returns a new reference and borrows f, g, h.

bdd_handle bdd_if_then_else(bdd_mgr *mgr, bdd_handle f, bdd_handle g, bdd_handle h);
bdd_handle bdd_conjunction(bdd_mgr *mgr, bdd_handle f, bdd_handle g);
bdd_handle bdd_negated_conjunction(bdd_mgr *mgr, bdd_handle f, bdd_handle g);
bdd_handle bdd_disjunction(bdd_mgr *mgr, bdd_handle f, bdd_handle g);
bdd_handle bdd_negated_disjunction(bdd_mgr *mgr, bdd_handle f, bdd_handle g);
bdd_handle bdd_exclusive_or(bdd_mgr *mgr, bdd_handle f, bdd_handle g);
bdd_handle bdd_equivalence(bdd_mgr *mgr, bdd_handle f, bdd_handle g);
// A function implying f AND g, zero exactly when f AND g is zero.
bdd_handle bdd_intersection_witness(bdd_mgr *mgr, bdd_handle f, bdd_handle g);
// A function implying f AND NOT g, zero exactly when f implies g.
bdd_handle bdd_implication_witness(bdd_mgr *mgr, bdd_handle f, bdd_handle g);

// ---------------------------------------------------------------- associations

// Creates an association from a null-terminated list: variables (pairs 0) or
// (variable, function) pairs (pairs 1, read up to a pair with a null
// element). Returns its id, or -1 when a first element is not a positive
// variable. An equal existing association is shared. The association takes
// one reference on each paired function; list stays the caller's.
int bdd_assoc_create(bdd_mgr *mgr, bdd_handle *list, int pairs);
// Drops one share of association id (the last share frees it).
void bdd_free_assoc(bdd_mgr *mgr, int id);
// Makes association id current (-1: the temporary one); returns the previous.
int bdd_assoc(bdd_mgr *mgr, int id);
// Empties / extends the temporary association from a list as above. The
// temporary association takes its own reference on each stored function.
void bdd_temp_assoc_set(bdd_mgr *mgr, bdd_handle *list, int pairs);
void bdd_temp_assoc_add(bdd_mgr *mgr, bdd_handle *list, int pairs);

// Over the current association; each returns a new reference, borrows f, g.
bdd_handle bdd_quantify_exists(bdd_mgr *mgr, bdd_handle f);
bdd_handle bdd_quantify_forall(bdd_mgr *mgr, bdd_handle f);
bdd_handle bdd_relational_product(bdd_mgr *mgr, bdd_handle f, bdd_handle g);
bdd_handle bdd_substitute_assoc(bdd_mgr *mgr, bdd_handle f);

// ---------------------------------------------------------------- composition
// Each returns a new reference and borrows its arguments.

// f with variable v replaced by g.
bdd_handle bdd_compose(bdd_mgr *mgr, bdd_handle f, bdd_handle v, bdd_handle g);
// The generalised cofactor of f by care c (c zero aborts).
bdd_handle bdd_cofactor(bdd_mgr *mgr, bdd_handle f, bdd_handle c);
// f restricted inside care c (zero for a zero care).
bdd_handle bdd_reduce_by_care(bdd_mgr *mgr, bdd_handle f, bdd_handle c);
// f with variables g and h exchanged.
bdd_handle bdd_swap_vars(bdd_mgr *mgr, bdd_handle f, bdd_handle g, bdd_handle h);

// ---------------------------------------------------------------- queries

// A cube implying f (new reference); zero warns and returns zero.
bdd_handle bdd_satisfy(bdd_mgr *mgr, bdd_handle f);
// A cube implying f that fixes every variable of the current association
// (unconstrained ones to 0); new reference.
bdd_handle bdd_satisfy_support(bdd_mgr *mgr, bdd_handle f);
// The fraction of all assignments that satisfy f (0 for null). Computed in
// long double: exact for state counts up to 2^64 and no underflow before
// paths fixing 16000 variables.
long double bdd_sat_fraction(bdd_mgr *mgr, bdd_handle f);
// The fraction of all assignments that satisfy f AND g AND h (all
// borrowed; 0 for a null), without making the conjunction: the same value,
// bit for bit, as bdd_sat_fraction of the conjunction.
long double bdd_conjunction_fraction(bdd_mgr *mgr, bdd_handle f, bdd_handle g, bdd_handle h);
// Vertices of f, terminal included; once 0 counts both polarities.
long bdd_count_nodes(bdd_mgr *mgr, bdd_handle f, int once);
// 1 when f depends on variable v (borrowed).
int bdd_depends_on(bdd_mgr *mgr, bdd_handle f, bdd_handle v);
// Replaces out by the variables f depends on, in first-visit order
// (then-child first), with no terminator. The handles are permanent.
void bdd_support_vars(bdd_mgr *mgr, bdd_handle f, std::vector<bdd_handle> &out);

// ---------------------------------------------------------------- reordering

// Selects the method run by reordering (null: none).
void bdd_set_reorder_method(bdd_mgr *mgr, bdd_reorder_method method);
// Sifting with growth 2 / windows of three (values for the call above).
void bdd_sift_method(bdd_mgr *mgr);
void bdd_window3_method(bdd_mgr *mgr);
// Sifting with its growth factor adapted from run to run (not used by the program).
void bdd_adaptive_sift(bdd_mgr *mgr);
// Collects, then reorders with the selected method. No handle changes.
void bdd_reorder_now(bdd_mgr *mgr);
// Sifts the blocks with the given maximum growth (inside the driver).
void bdd_sift_all_blocks(bdd_mgr *mgr, double growth);
void bdd_block_set_reorderable(bdd_block_rec *block, int flag);

// --- the program's manager set-up and extra operations
//
// Set-up (kvn_bdd_setup.cpp). The run has one manager, kvn_bdd_mgr, made by
// kvn_bdd_init before any other BDD work: node limit 100000000 with the
// overflow hook kvn_bdd_overflow, then the auxiliary variables "$0".."$49"
// at positions 0..49 in one block (kvn_bdd_aux_vars, null-terminated). Named
// variables come in 1 to 4 instances (name, name^, name*, name~): the
// instances are consecutive in order and in ids, form one block, and the
// first two form a nested block of two, so name^ stays right after name
// through every reordering (position and id both + 1). The first two are
// recorded as present/next partners in kvn_bdd_partners. kvn_bdd_init also
// creates the (empty) partner table, so a variable of two or more instances
// never meets a missing table; the place encoding may create it anew.
//
// Reordering runs only inside kvn_bdd_reorder, and only while the switch
// kvn_opts.reorder_on is set (off at start; the main option parser sets it
// unless -noreord).

struct st_table;

constexpr int KVN_BDD_AUX_COUNT = 50;

// The value of a kvn_bdd_partners entry (key: a variable id): role 0 for the
// present variable (first instance), 1 for the next one (second instance),
// and the partner's variable id.
struct kvn_bdd_partner {
  int role;
  int partner_id;
};

extern bdd_mgr *kvn_bdd_mgr;
// Variable id -> the variable's name (a private copy), one entry per
// instance made by kvn_bdd_new_var; integer keys.
extern st_table *kvn_bdd_var_names;
// The 50 auxiliary variables in creation order, then null.
extern bdd_handle kvn_bdd_aux_vars[KVN_BDD_AUX_COUNT + 1];
// Variable id -> kvn_bdd_partner *; integer keys.
extern st_table *kvn_bdd_partners;

// Creates the manager and everything above. Each call makes a fresh set (the
// program calls it once; tests call it per case).
void kvn_bdd_init();
// Gives the set-up back: closes kvn_bdd_mgr (every vertex, in bulk), frees
// the name and partner tables with their texts and records, and leaves the
// globals null. No handle of the set-up may be used afterwards. Harmless
// without a set-up and when called twice. kvn_bdd_init calls it first when a
// set-up exists (a harness starting over) and registers it to run when the
// process ends, however it ends.
void kvn_bdd_quit();
// Replaces kvn_bdd_partners by a new empty table, freeing the old one with
// its records.
void kvn_bdd_renew_partners();
// The extra operations (bdd_extra_funcs.cpp) keep the cache tags they use
// for one manager; a closing manager makes them forget it, so that a later
// manager at the same address gets tags of its own. Called by
// bdd_close_manager.
void bdd_extra_forget_manager(bdd_mgr *mgr);
// The overflow hook: closes the manager and ends the run with the fatal
// "BDD manager overflow error (more than 100000000 nodes)".
[[noreturn]] void kvn_bdd_overflow(bdd_mgr *mgr, void *arg);
// Makes a variable of n instances (1..4) at the end of the order and returns
// the first instance (permanent, never freed). The name (at most 70
// characters) is copied. Instance k sits at position(first) + k.
// Internal errors: n <= 0, n > 4, a name over 70 characters.
bdd_handle kvn_bdd_new_var(const char *name, int n);
// Makes present and next a block of two and records them as partners.
void kvn_bdd_pair_vars(bdd_handle present, bdd_handle next);
// The name registered for var's top variable id (owned by the table), or
// null. The manager argument is not used.
const char *kvn_bdd_var_name(bdd_mgr *mgr, bdd_handle var);
// One reordering pass, method 1 sifting (growth 2) or 2 windows of three,
// with the progress line of level 1; nothing at all while the switch is off.
// Another method is the internal error "invoking a wrong reordering method".
void kvn_bdd_reorder(bdd_mgr *mgr, int method);
// -1, 0 or 1 comparing two pointers as unsigned addresses (0 only for the
// same pointer). The order follows memory: use it to bring equal pointers
// together, never for an order that reaches output.
int kvn_compare_addresses(const void *a, const void *b);
// bdd_free with kvn_bdd_mgr: the item callback of lists and tables of BDDs.
void kvn_bdd_free_item(void *f);
// (NOT f) AND g as a new reference; borrows f and g.
bdd_handle kvn_bdd_and_not(bdd_mgr *mgr, bdd_handle f, bdd_handle g);

// Extra operations (bdd_extra_funcs.cpp). Each returns a new reference and
// borrows its BDD arguments. Their failed checks print "Fatal error: file
// bdd_extra_funcs, line %d\n%s\n" and abort. They cache under two tags of
// their own, allocated on first use in the manager at hand (the internal
// error "No more tags for cache" when none is free).
//
// Rule for callers: bdd_minimize_cover and bdd_simplify_with_dc leave the
// temporary association selected and refilled; a caller that quantifies or
// substitutes afterwards selects (bdd_assoc) and fills its association first.

// The image step of a partitioned-relation leaf: from R AND S, every variable
// of a negative literal of the cube is flipped, every variable x of a
// positive literal is quantified away and its next variable (position(x)+1)
// renamed to x. One pass; R AND S is never built. Null argument: fatal
// (line 428); a cube that is not a conjunction of literals: fatal (line 370).
bdd_handle BddToggle(bdd_mgr *mgr, bdd_handle R, bdd_handle S, bdd_handle cube);
// The same on one function (lines 312 and 260).
bdd_handle BddToggleCube(bdd_mgr *mgr, bdd_handle f, bdd_handle cube);
// For L implying U: an irredundant sum of products F with L <= F <= U,
// split first on variables[depth], variables[depth+1], ... (null-terminated;
// null counts as empty), then by the BDD order. Null L or U: fatal (794).
bdd_handle sop_min(bdd_mgr *mgr, bdd_handle L, bdd_handle U, int depth, bdd_handle *variables);
// The same for the interval L .. L OR dc by the BDD order, computed on the
// support renamed onto the auxiliary variables; a support of more than 50
// variables (more than there are auxiliary variables) is split in place,
// by the same order, instead of ending the run.
bdd_handle bdd_minimize_cover(bdd_mgr *mgr, bdd_handle L, bdd_handle dc);
// A function between f AND NOT dc and f OR dc: f restricted to NOT dc, then
// each support variable dropped where the interval allows.
bdd_handle bdd_simplify_with_dc(bdd_mgr *mgr, bdd_handle f, bdd_handle dc);
// A cube implying f chosen by satisfying fraction (ties to the else-branch).
bdd_handle bdd_densest_cube(bdd_mgr *mgr, bdd_handle f);
// That cube with NOT v added for every variable v of the null-terminated
// list it does not depend on.
bdd_handle bdd_densest_minterm(bdd_mgr *mgr, bdd_handle f, bdd_handle *variables);
// 1 when f is unate in every support variable, else 0. *count (when asked):
// binate + min(negative unate, positive unate). Without a count the answer
// 0 comes at the first binate variable.
int bdd_classify_support(bdd_mgr *mgr, bdd_handle f, int *count);
// f|v=1 XOR f|v=0.
bdd_handle bdd_difference_by_var(bdd_mgr *mgr, bdd_handle f, bdd_handle v);
// OR over the support variables v of f of diff(f, v) AND diff(g, v).
bdd_handle bdd_shared_difference(bdd_mgr *mgr, bdd_handle f, bdd_handle g);
// Sorts n variables in place by ascending order position (in kvn_bdd_mgr).
void bdd_sort_vars_by_position(bdd_handle *array, int n);
// Sorts a and b in place by position (in kvn_bdd_mgr) and replaces out by
// their union in position order (a variable in both once); returns its size.
int bdd_merge_supports(std::vector<bdd_handle> &a, std::vector<bdd_handle> &b, std::vector<bdd_handle> &out);

// --- two-level covers from BDDs (kvn_cube.cpp, bdd_literals.cpp,
// bdd_interval_min.cpp, bdd_print.cpp)
//
// Covers are the kit minimiser's set families (kit/sf.h): variable i of a
// cover holds positions 2i and 2i + 1; field 1 ("01") is the complemented
// literal, 2 ("10") the positive literal, 3 ("11") no literal, 0 improper.

#include <cstdio>

#include "kit/ls.h"
#include "kit/sf.h"

// Cube structure (kvn_cube.cpp). The layout stack holds up to 10 saved
// layouts. The kit's minimiser keeps no working data outside the
// `cube_layout` record, so an entry is the record alone. A push gives the
// new layout its own part-size array, which the matching pop frees.
// Internal errors: "too much depth for cube structure" (11th push),
// "cannot restore cube structure" (pop with nothing saved).
void kvn_cube_push(int n);
void kvn_cube_pop();
// Number of layouts saved (0 between top-level operations).
int kvn_cube_depth();
// The first n fields of cube on standard error: '1' (field 2), '0' (field
// 1), '-' (field 3), nothing for field 0; no separator, no newline.
void kvn_cube_print_row(const sf_word *cube, int n);
// "%s[%2d] " + row of all set_size/2 fields + "\n" per cube, numbered from
// 1, on standard error. Borrows the cover.
void cube_print_cover(sf_family cover, const char *label);
// Fields other than 3 among the CURRENT layout's variables.
int kvn_cube_literal_count(const sf_word *cube);
// 1 when the first field different from 3 of a (3 when none) equals that of
// b, over n fields; 1 for n <= 0.
int kvn_cube_phase_consistent(const sf_word *a, const sf_word *b, int n);
// A new cover over n variables: old variable i goes to map[i] (-1: dropped);
// later (lower) old variables overwrite earlier writes. TAKES OVER cover
// (released). An improper field is the fatal "kvn_cube" line 167. This is
// the cube routine of three arguments, not the node package's internal
// four-argument remapping (which intersects and keeps its input).
sf_family do_sf_permute(sf_family cover, const int *map, int n);

// Result of Boolean matching of a first function f of n variables against
// a second function g (filled by the gate library's matcher; in its gate
// searches the gate is the first function).
struct bm_match_result {
  sf_set phases;           // 2n positions: field i (variable i of f) 2 direct, 1 inverted, 0 unpaired
  int *partner_in_first;   // n entries, by position of g: the paired position of f (not initialised)
  int *paired_class;       // n entries, by position of f: 0 while unpaired, else 1 + the number of
                           // g's symmetry class that holds the partner
  int *partner_in_second;  // n entries, by position of f: the partner's position in g (not initialised)
  int complemented;        // 1 when NOT f was matched against g
};
// A new result for n variables (the gate library passes its signature's
// count): phases empty, paired_class zeroed, flag 0.
bm_match_result *bm_match_result_new(int n);
// Releases the result and ALL its arrays; null is ignored.
void bm_match_result_free(bm_match_result *result);
// No result (null): the matcher's start value.
bm_match_result *kvn_cube_null_result();
// Both constants: *out = 1 when equal, else 0; returns 1. Otherwise *out =
// 0, returns 0. Uses kvn_bdd_mgr, the manager the gate library record is
// created with (the library sits above this package). Borrows f and g.
int bm_literal_phase(bdd_handle f, bdd_handle g, int *out);

// Covers and literal counts (bdd_literals.cpp).
//
// A new cover (release with sf_release) over vars[0..n-1] (a null-
// terminated array of variables) whose union is f; n = 0 gives a cover of
// one variable. minimise != 0: cover_minimize_mode mode 1, no don't-care.
// Borrows f. A support variable of f missing from vars prints "Cannot find
// variable %s" and is the fatal "bdd_literals" line 62 (abort).
sf_family bdd_literals_to_cover(bdd_mgr *mgr, bdd_handle f, bdd_handle *vars, int n, int minimise);
// The BDD of cover over vars[0..n-1] (new reference). Borrows the cover. A
// set size other than 2n is the internal error "BDD and cover have
// different fanin count".
bdd_handle bdd_literals_check_fanin(bdd_mgr *mgr, sf_family cover, bdd_handle *vars, int n);
// Factored literal count of f (min over f and NOT f) and its support size.
// Over 50 support variables: "Warning: Cannot calculate literals for BDD"
// and 2n literals. Cached per function moved onto the last auxiliary
// variables and per function asked. Borrows f.
void bdd_literals_count(bdd_mgr *mgr, bdd_handle f, int *literals, int *support);
// The same with constants, literals and single-literal chains counted
// directly. Borrows f.
void bdd_literals_count_fast(bdd_mgr *mgr, bdd_handle f, int *literals, int *support);

// Interval minimisation (bdd_interval_min.cpp).
//
// A function F with L <= F <= L OR dc by the -boolmin method (0..4; above:
// null, nothing done). Without a list: a new reference. With a list: the
// candidates are appended to it (methods 1..4 rank the whole list, method 0
// only appends) and the result is an item of the list, which holds its
// reference: the caller must not release it. Borrows L and dc.
// Method 4 with L and dc both constant returns L (appended to the list when
// there is one) without running the minimiser. Supports are held in vectors
// (no fixed buffers).
bdd_handle bdd_minimize_interval(bdd_mgr *mgr, bdd_handle L, bdd_handle dc, lsList list);
// The literal count (bdd_literals_count_fast) of the function
// bdd_minimize_interval gives without a list, or -1 when it gives none.
// Borrows L and dc.
int bdd_minimize_interval_literals(bdd_mgr *mgr, bdd_handle L, bdd_handle dc);
// For L <= U, how often every function F with L <= F <= U names v at
// least: 0 when some F does without v, 2 when every F is binate in v, else
// 1. The count above stops its starts where a candidate reaches the sum of
// these over its variables. Borrows L, U and v.
int bdd_interval_weight(bdd_mgr *mgr, bdd_handle L, bdd_handle U, bdd_handle v);
// Whether some function of [L, U] has a formula (ANDs and ORs of literals)
// naming each literal every function of it needs exactly once, and no
// other; false as well when more than six literals are needed. When none
// has, every formula names one literal more than the weights add up to,
// and the count above stops at a candidate counted there. Borrows L and U.
bool bdd_interval_read_once(bdd_mgr *mgr, bdd_handle L, bdd_handle U);
// How many counts that stop has ended so far (all managers).
long bdd_interval_read_once_stops();
// Drops repeated functions (released with bdd_extra_free_item) and orders
// the list by literal count, then by bdd_count_unate_vars; stable. A list
// ranked from outside holds BDDs of kvn_bdd_mgr (which it makes the module
// manager copy).
void bdd_cover_list_unique(lsList list);
// n + r - |q - p| over f's n support variables (p: f <= v, q: f <= NOT v).
int bdd_count_unate_vars(bdd_mgr *mgr, bdd_handle f);
int bdd_extra_compare_pointers(lsGeneric a, lsGeneric b);
// bdd_free with the module manager copy: the manager last given to methods
// 1..4 or kvn_bdd_mgr after an outside ranking (kvn_bdd_mgr before either).
void bdd_extra_free_item(lsGeneric f);

// Equation printers (bdd_print.cpp).
//
// f as a factored equation over the variable names, no newline (no line
// breaks either). Borrows f; the variable-name table is unchanged.
void bdd_print_sop(FILE *stream, bdd_handle f);
// The same in Verilog syntax.
void bdd_print_sop_verilog(FILE *stream, bdd_handle f);
struct node_t;
// A new unattached node of f's minimised cover over `support` (f's support
// variables, in the order they become fanins): one new primary-input fanin
// per variable, named by the variable's name (borrowed from the name
// table). Borrows f. Release with bdd_cover_node_free.
node_t *bdd_cover_node(bdd_handle f, const std::vector<bdd_handle> &support);
// Frees such a node with its fanins (their borrowed names detached first).
void bdd_cover_node_free(node_t *node);
// --- end of two-level covers from BDDs
