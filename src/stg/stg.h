// The STG front end's public face: the Petri-net graph package (`petri_net`
// and its pn_ functions), the STG records (`astg`, `astg_signal`,
// `astg_label`, `astg_place_info`, arc weights, relation records), the one
// name table of signals and places (`signal_table`), annotation lists, bit
// sets and the printers of signs, labels and places. The astg reader adds
// its declarations in the marked block at the end.
//
// Ownership: every record here is allocated with the kit's allocator. The
// STG records live until the end of the run (astg_free, through the
// transition-system package's ts_free_stg, gives them back there); nets,
// annotation lists and bit sets have explicit free routines.
//
// Exports (graph): pn_new, pn_add_place, pn_add_trans, pn_add_edge_pt,
//   pn_add_edge_tp, pn_delete_edge_pt, pn_delete_edge_tp, pn_delete_place,
//   pn_delete_trans, pn_copy, pn_free and the accessors pn_get_*, pn_e_*,
//   pn_place_petri_net, pn_trans_petri_net.
// Exports (records): astg_new_record, astg_new_signal, astg_new_label,
//   astg_new_place_info, astg_new_arc_weight, astg_arc_weight,
//   astg_new_trans_pair, astg_new_trans_chain, astg_new_trans_group,
//   astg_signal_type_list, astg_signal_forget_regions,
//   astg_signal_release_regions, astg_new_symbol, signal_table_init,
//   signal_table_insert, signal_table_lookup, astg_current, signal_table.
// Exports (annotations): ann_add_label, ann_add_text, ann_copy_list,
//   ann_merge_lists, ann_free_list, copy_ann_item, free_annotation,
//   cmp_annotation, print_annotation, print_label_annotated.
// Exports (bit sets): bset_alloc, bset_free, bset_copy, bset_size,
//   bset_insert, bset_remove, is_in_bset, bset_cardinality, bset_union,
//   bset_intersection, bset_diff, bset_empty, bset_full, bset_complement,
//   bset_resize, bset_equal, bset_disjoint, bset_subset, bset_print,
//   bset_normalized.
// Exports (printers): sign_transition, astg_print_transition,
//   astg_print_label, astg_print_place, astg_print_implicit_place.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kit/kit.h"

// ---------------------------------------------------------------- neighbours

// A BDD: the address of a bdd_vertex with tag bits in its low bits (bit 0 is
// the complement mark). The BDD package defines the vertex; here the handle
// is only stored. A null handle means "no function".
struct bdd_vertex;
typedef bdd_vertex *bdd_handle;

// A node of a partitioned transition relation (the transition system
// package defines it).
struct tr_part;

// The transition system (defined by the transition system package).
struct ts;

// ================================================================ petri_net

struct petri_net;

// A place or a transition. Both have this layout; pn_place and pn_trans are
// distinct types so that the two kinds are not mixed up by callers.
struct pn_vertex {
  void *user_data;     // the caller's word; null at creation
  petri_net *net;      // the owning net
  lsList in_edges;     // place: t->p edges; transition: p->t edges
  lsList out_edges;    // place: p->t edges; transition: t->p edges
  int id;              // from the one process-wide counter
  lsHandle handle;     // the vertex's item in the net's place/trans list
};
struct pn_place : pn_vertex {};
struct pn_trans : pn_vertex {};

// An arc. A p->t edge has a place as source and a transition as destination;
// a t->p edge the reverse. Parallel edges are distinct edges.
struct pn_edge {
  void *user_data;     // the caller's word; null at creation
  pn_vertex *source;
  pn_vertex *dest;
  int id;              // drawn when the edge is appended to the net's list
  lsHandle handle;     // the edge's item in the net's list of its direction
  lsHandle source_handle;  // its item in the source's out-edges
  lsHandle dest_handle;    // its item in the destination's in-edges
};

struct petri_net {
  void *user_data;     // the caller's word; null at creation
  lsList places;       // pn_place *, creation order
  lsList trans;        // pn_trans *, creation order
  lsList edges_pt;     // pn_edge *, place -> transition
  lsList edges_tp;     // pn_edge *, transition -> place
};

// Callbacks on user data: a copy returns the new word; a free releases it.
typedef void *(*pn_copy_fn)(void *user_data);
typedef void (*pn_free_fn)(void *user_data);

// Creation and deletion. A failed check prints "Fatal error: file %s, line
// %d\n%s\n" on standard error, flushes standard output and aborts.

// A new empty net.
petri_net *pn_new();
// A new vertex with null user data and the next id, appended to the net.
pn_place *pn_add_place(petri_net *net);
pn_trans *pn_add_trans(petri_net *net);
// A new edge (source first), appended to the net's list of its direction
// (taking its id there), then to the source's out-edges, then to the
// destination's in-edges.
pn_edge *pn_add_edge_pt(pn_place *place, pn_trans *trans);
pn_edge *pn_add_edge_tp(pn_trans *trans, pn_place *place);
// Unlinks the edge from both ends and the net, hands its user data to
// `free_data` (when given) and frees the edge.
void pn_delete_edge_pt(pn_edge *edge, pn_free_fn free_data);
void pn_delete_edge_tp(pn_edge *edge, pn_free_fn free_data);
// Deletes a place with all its edges: free_place first, then each in-edge
// (t->p, free_tp), then each out-edge (p->t, free_pt); callbacks may be null.
void pn_delete_place(pn_place *place, pn_free_fn free_place, pn_free_fn free_pt, pn_free_fn free_tp);
// Deletes a transition: free_trans first, then each in-edge (p->t, free_pt),
// then each out-edge (t->p, free_tp).
void pn_delete_trans(pn_trans *trans, pn_free_fn free_trans, pn_free_fn free_pt, pn_free_fn free_tp);
// A new net with the same structure: places, transitions, p->t edges, t->p
// edges, each in list order, with new ids. Each user word is the callback's
// copy or, without a callback, the same word. A null net gives a new empty
// net.
petri_net *pn_copy(petri_net *net, pn_copy_fn copy_net, pn_copy_fn copy_place, pn_copy_fn copy_trans,
                   pn_copy_fn copy_pt, pn_copy_fn copy_tp);
// Frees the net and all its elements, handing each user word to its
// callback first (net, places, transitions, p->t edges, t->p edges).
void pn_free(petri_net *net, pn_free_fn free_net, pn_free_fn free_place, pn_free_fn free_trans,
             pn_free_fn free_pt, pn_free_fn free_tp);

// Accessors: the package's own lists; callers walk them and never change
// them except through the operations above.
lsList pn_get_places(petri_net *net);
lsList pn_get_trans(petri_net *net);
lsList pn_get_edges_pt(petri_net *net);
lsList pn_get_edges_tp(petri_net *net);
lsList pn_get_in_edges_of_place(pn_place *place);
lsList pn_get_in_edges_of_trans(pn_trans *trans);
lsList pn_get_out_edges_of_place(pn_place *place);
lsList pn_get_out_edges_of_trans(pn_trans *trans);
pn_place *pn_e_source_place(pn_edge *edge_pt);
pn_trans *pn_e_source_trans(pn_edge *edge_tp);
pn_place *pn_e_dest_place(pn_edge *edge_tp);
pn_trans *pn_e_dest_trans(pn_edge *edge_pt);
petri_net *pn_place_petri_net(pn_place *place);
petri_net *pn_trans_petri_net(pn_trans *trans);

// ================================================================ annotations

// Annotation types.
enum { ANN_LABEL = 1, ANN_TEXT = 2 };

// One item: type 1 is a label as written in the input (a+/1), type 2 a text
// of ".annotate". The text is owned by the item.
struct annotation {
  int type;
  char *text;
};

// A sorted, duplicate-free lsList of annotation *: type 1 before type 2,
// then by strcmp of the texts. A null list is the empty set.
typedef lsList ann_list;

// Append a copy of `text` as a type-1 (label) or type-2 (text) item, then
// sort and drop repeats. The list must exist (a null list is an internal
// error "(ann_add_label): null annotation list" / "(ann_add_text): ...").
void ann_add_label(ann_list list, const char *text);
void ann_add_text(ann_list list, const char *text);
// A new list of copies of the items, same order; null gives null.
ann_list ann_copy_list(ann_list list);
// A new list of copies of both lists' items, sorted, without repeats (of
// equal items the one of `first` survives); null for two nulls.
ann_list ann_merge_lists(ann_list first, ann_list second);
// Frees every item and the list; null does nothing.
void ann_free_list(ann_list list);
// Item routines (lsGeneric signatures for the kit's list operations).
lsGeneric copy_ann_item(lsGeneric item);
void free_annotation(lsGeneric item);
int cmp_annotation(lsGeneric first, lsGeneric second);
// Prints the items whose type has a bit in common with `mask`, in order,
// separated by ","; "[" ... "]" around them when more than one qualifies.
void print_annotation(FILE *stream, ann_list list, int mask);
// Prints an event as the reports show it, from the event's signal name, its
// sign code and its annotation list: the type-1 items when one of them
// begins with the label (name + sign, "~" only under -sis), else the type-1
// items followed by "{label}", else the label alone. The event printer of the
// transition system (`print_event_annotated`) delegates to this.
void print_label_annotated(FILE *stream, const char *signal_name, int transition_type, ann_list list);

// ================================================================ bit sets

// A set of the integers 0 .. size-1 as a bit vector: element i is bit i%32 of
// word i/32. `n_words` is 0 for size 0, else (size-1)/32+1. Bits of the last
// word from `size` on are always 0; every read checks that. A failed check
// prints "bset.cpp:LINE: OPERATION: Assertion `CHECK' failed." on standard
// error and aborts.
struct bset {
  int size;
  int n_words;
  uint32_t *words;  // owned; null when n_words is 0
};

// A new empty set (checked "n >= 0").
bset *bset_alloc(int size);
void bset_free(bset *set);
bset *bset_copy(bset *set);
int bset_size(bset *set);
void bset_insert(bset *set, int element);
void bset_remove(bset *set, int element);
int is_in_bset(bset *set, int element);
int bset_cardinality(bset *set);
// In place into `first` (sizes must be equal); return `first`.
bset *bset_union(bset *first, bset *second);
bset *bset_intersection(bset *first, bset *second);
bset *bset_diff(bset *first, bset *second);
// In place on the elements 0 .. size-1; return the set.
bset *bset_empty(bset *set);
bset *bset_full(bset *set);
bset *bset_complement(bset *set);
// Changes the size (checked "n >= 0"): new words are 0, elements from the
// new size on go.
bset *bset_resize(bset *set, int size);
int bset_equal(bset *first, bset *second);
int bset_disjoint(bset *first, bset *second);
// 1 when `first` lies in `second`.
int bset_subset(bset *first, bset *second);
// "1"/"0" per element, a blank after every 32nd element that is not the
// last, no newline.
void bset_print(FILE *stream, bset *set);
// 1 when the bits of the last word from `size` on are clear.
int bset_normalized(const bset *set);

// ================================================================ STG records

// signal_type codes.
enum {
  ASTG_INPUT = 0,
  ASTG_OUTPUT = 1,
  ASTG_INTERNAL = 2,
  ASTG_DUMMY = 3,
  ASTG_STATE_SIGNAL = 4,   // inserted by state coding / mapping (csc%d, map%d)
  ASTG_HIDDEN = 5,         // tested by later phases, never produced
  ASTG_INTERNAL_CHANNEL = 6,
  ASTG_EXTERNAL_CHANNEL = 7
};

// transition_type codes.
enum {
  ASTG_RISING = 0,   // "+"
  ASTG_FALLING = 1,  // "-"
  ASTG_SET_ONE = 2,  // "^1"
  ASTG_SET_ZERO = 3, // "^0"
  ASTG_RECEIVE = 4,  // "?"
  ASTG_SEND = 5,     // "!"
  ASTG_TOGGLE = 6,   // "~" in SIS style, else nothing
  ASTG_HATCH = 7,    // "*"
  ASTG_NONE = 8      // a plain name
};

// Number of cached region sets of a signal.
enum { ASTG_N_SIGNAL_REGIONS = 18 };

struct astg_signal {
  char *name;            // owned; also the key of its signal_table entry
  int type;              // signal_type
  int init_value;        // 0, 1; 2 = undefined (creation value)
  pn_place *zero_place;  // value places of the guard expansion; null
  pn_place *one_place;
  int hidden;            // set by signal hiding; 0
  int free_rtz;          // an RTZ polarity was declared; 0
  int polarity;          // -1 none, 0 "-"/"--", 1 "+"/"++", 2 "-+", 3 "+-"
  int process;           // .process number; -1 at creation
  lsList events;         // int event indices in the TS (made by ts_build); null
  int var_index;         // state-variable index once encoded; -1 at creation
  int weight;            // number in parentheses after the name; 1
  int enc_state;         // 0 not encoded, 2 in the batch under test, 1 encoded
  bdd_handle regions[ASTG_N_SIGNAL_REGIONS];  // cached region sets; null
  lsList impl_with;      // astg_signal * fanins of ".implement ... with"; null
  lsList impl_without;   // fanins of ".implement ... without"; null
  lsList gate_solutions; // logic synthesis; null
  void *impl;            // logic synthesis implementation record; null
  int inserted;          // created by the tool (state or mapping signal); 0
};

// User data of every transition of the STG's net.
struct astg_label {
  astg_signal *signal;
  int type;              // transition_type
  int index;             // instance index ("/n")
  int event;             // index of its event in the TS; -1 at creation
  int slow;              // slow input event
  lsList pos_guards;     // astg_signal * that must be 1; null
  lsList neg_guards;     // astg_signal * that must be 0; null
  bdd_handle enabling;   // enabling condition; null
  tr_part *rel_part;     // the transition's leaf of the relation; null
  ann_list annotations;  // created empty
  int choice;            // gate_ts choice flag; 0
};

// User data of every place of the STG's net.
struct astg_place_info {
  int implicit;          // made for an arc between two transitions ("ip%d")
  int value_place;       // value place of the guard expansion; 0
  char *name;            // owned text; always the place's name
  int capacity;          // -1 until .capacity; >= 1 after reading
  int tokens;            // -1 until .marking; >= 0 after reading
  int n_bits;            // marking bits; 0
  bdd_handle *x_bits;    // null-terminated bit variables, three instances
  bdd_handle *y_bits;
  bdd_handle *z_bits;
  bdd_handle overflow;   // markings that overflow the place; null
  int inhibitor;         // an inhibitor arc leaves the place; 0
  int mark;              // visit mark of the encoding walk; 0
  // Fields of their own for what other phases once kept in the words above:
  pn_place *origin;      // in a net-reduction copy: the place the copy
                         // stands for; null in the STG's own net
  int state_number;      // state-graph numbering; -2 = not yet reached
  bdd_handle state_code_x;  // state-graph code over present variables; null
  bdd_handle state_code_y;  // state-graph code over next variables; null
};

// Relation records name transitions, never labels.
struct astg_trans_pair {
  pn_trans *first;
  pn_trans *second;
};
struct astg_trans_chain {
  pn_trans *head;        // t1 of t1 > t2 > ... > tn
  lsList rest;           // pn_trans *: t2 .. tn in order
};
struct astg_trans_group {
  lsList left;           // pn_trans * left of "@" (at least two)
  lsList right;          // pn_trans * right of "@" (at least one)
};

// The STG record.
struct astg {
  petri_net *net;
  lsList signals;            // every declared signal, declaration order
  lsList inputs;             // by type: 0
  lsList outputs;            // 1
  lsList internals;          // 2
  lsList dummies;            // 3
  lsList internal_channels;  // 6
  lsList external_channels;  // 7
  int n_marking_vars;
  lsList conc_pairs;         // astg_trans_pair *: .concurrent
  lsList ordered_pairs;      // .ordered
  lsList late_pairs;         // .annotate {..}
  lsList reduce_pairs;       // .time t1 <| t2
  lsList reduce2_pairs;      // .time t1 <> t2
  lsList chains;             // astg_trans_chain *: .time t1 > t2 > ...
  lsList groups;             // astg_trans_group *: .time t1 = t2 ... @ u1, ...
  bdd_handle *x_vars;        // n_marking_vars entries each, no null behind
  bdd_handle *y_vars;
  bdd_handle *z_vars;
  tr_part *trans_rel;
  bdd_handle reachable;
  bdd_handle initial;
  int is_state_graph;        // 0 at creation
  int n_states;
  pn_place *initial_state;   // null at creation
};

// A new STG record: an empty net, the fourteen lists new and empty, every
// other field 0 or null (is_state_graph 0, initial_state null).
astg *astg_new_record();
// A new signal record with a copy of `name`: init_value 2, process -1,
// weight 1, enc_state 0, polarity -1, var_index -1, everything else 0/null.
astg_signal *astg_new_signal(const char *name, int signal_type);
// A new transition label: event -1, guards null, a new empty annotation
// list, slow = (slowenv_seen and the signal is an input).
astg_label *astg_new_label(astg_signal *signal, int transition_type, int index, int slowenv_seen);
// A new place record with a copy of `name`: capacity -1, tokens -1,
// state_number -2, everything else 0/null.
astg_place_info *astg_new_place_info(const char *name, int implicit);
// The user data of an arc: one allocated int holding the weight.
int *astg_new_arc_weight(int weight);
// The weight of an arc of an STG net.
int astg_arc_weight(pn_edge *edge);
// Relation records (the lists are taken over, not copied).
astg_trans_pair *astg_new_trans_pair(pn_trans *first, pn_trans *second);
astg_trans_chain *astg_new_trans_chain(pn_trans *head, lsList rest);
astg_trans_group *astg_new_trans_group(lsList left, lsList right);
// The by-type list of the STG for signal_type 0, 1, 2, 3, 6, 7; null for
// the other types (such signals are in no by-type list).
lsList astg_signal_type_list(astg *stg, int signal_type);
// Sets all cached regions of the signal to null without releasing them.
void astg_signal_forget_regions(astg_signal *signal);
// Hands every non-null cached region to `release` (with `arg`), then
// forgets them all.
void astg_signal_release_regions(astg_signal *signal, void (*release)(void *arg, bdd_handle region), void *arg);

// The current STG record (kept by the reader).
extern astg *astg_current;

// ---------------------------------------------------------------- name table

enum { ASTG_SYMBOL_SIGNAL = 0, ASTG_SYMBOL_PLACE = 1 };

// A name-table entry: a signal or a place.
struct astg_symbol {
  int kind;       // ASTG_SYMBOL_SIGNAL or ASTG_SYMBOL_PLACE
  void *object;   // astg_signal * or pn_place *
};

astg_symbol *astg_new_symbol(int kind, void *object);

// The one namespace of signals and places, keyed by the record's own name
// text (string compare, string hash). Null until the first init.
extern st_table *signal_table;

// Makes a new empty table; the previous one is dropped with its symbols
// (the table owns them; its keys stay with their records).
void signal_table_init();
// Enters `symbol` under `name` (the text itself is the key) and takes it
// over. Returns 1 when the name was present (its symbol replaced and freed,
// the stored key kept), else 0.
// Without a table one is made first.
int signal_table_insert(const char *name, astg_symbol *symbol);
// 1 and *symbol when the name is present; 0 and *symbol untouched otherwise.
int signal_table_lookup(const char *name, astg_symbol **symbol);

// ================================================================ printers

// The text of a transition_type: "+", "-", "^1", "^0", "?", "!", "~" for a
// toggle only when sis_style is non-zero (else ""), "*", "" for none. Any
// other code is the internal error "sign_transition: unknown transition
// type". The text is static.
const char *sign_transition(int transition_type, int sis_style);
// "%s%s" of signal name and sign (toggle style from -sis), then "/%d" when
// the index is not 0.
void astg_print_transition(FILE *stream, pn_trans *trans);
// The same for a label given as name, type and index.
void astg_print_label(FILE *stream, const char *name, int transition_type, int index);
// A place that is not implicit prints its name; an implicit place prints
// "<" source of its first input arc "," destination of its first output arc
// ">". An implicit place that lacks an input or an output arc prints its name.
void astg_print_place(FILE *stream, pn_place *place);
// A label as written: name, transition_type, index (the reader's label may
// rename it in place when it resolves channels).
struct astg_written_label {
  char *name;
  int type;
  int index;
};
// "<" first label "," second label ">" (sign style from -sis).
void astg_print_implicit_place(FILE *stream, const astg_written_label *first, const astg_written_label *second);

// ================================================================ reader
// (declarations of the astg reader follow below this line)

// --- the astg reader
// Reads an STG or a state graph in the astg format from `input` (borrowed:
// the caller opens and closes it), expands it as the options ask, checks
// it and returns the new STG record, also kept in astg_current. Every error
// ends the run (status 1; scanner failures 2).
astg *kvn_read_astg(FILE *input);

// The model name of the last read (at most 127 characters).
extern char astg_model_name[128];

// Statistics of the last read, after all expansions: places, transitions,
// arcs of each direction, places with exactly one input and one output arc.
extern int astg_n_places;
extern int astg_n_trans;
extern int astg_n_arcs_pt;
extern int astg_n_arcs_tp;
extern int astg_n_simple_places;

// 1 while the plot_net personality reads: guards and the "^1", "^0" and "*"
// transitions then stay unexpanded. 0 at start.
extern int plot_net_mode;

// Construction routines for the expansions of later phases:
// a copy of `trans` with the first free instance index of its signal and
// type, the same arcs, guards, slow flag and annotations, and a repeat of
// every relation record of `stg` that holds it (the copy in its place);
pn_trans *astg_duplicate_transition(astg *stg, pn_trans *trans);
// a new implicit place "ip%d" (first free number) with the arcs
// t1 -> place (weight 1) and place -> t2 (`weight`);
pn_place *astg_add_implicit_place(pn_trans *t1, pn_trans *t2, int weight);
// new arcs carrying their weight (weight 0 on a place-to-transition arc is
// an inhibitor arc and marks the place);
pn_edge *astg_add_arc_pt(pn_place *place, pn_trans *trans, int weight);
pn_edge *astg_add_arc_tp(pn_trans *trans, pn_place *place, int weight);
// the first transition in net order whose label has a signal of that name,
// that type and that index, or null.
pn_trans *astg_find_transition(const char *name, int type, int index);

// Frees an STG record and everything it owns: the net with the labels
// (annotation lists, guard lists), the place data (names, bit arrays), the
// arc weights, the relation records, the signal records (names, event
// lists, implementation fanin lists, an empty solution list) and the
// variable arrays. The record of the current read also takes the name table
// with it and astg_current becomes null. No BDD is released (the caller
// frees them or closes the manager) and no relation part is freed: a
// record whose labels or trans_rel still hold parts leaks them (the
// transition-system package's ts_free_stg forgets them first). Null is
// ignored.
void astg_free(astg *stg);
// Frees the current STG record (astg_free) and the name table, and puts the
// reader state back as at program start (the "ip%d" counter included), so
// that one process can read again: for harnesses. Copes with a read that
// ended half-way. astg_current is null afterwards.
void astg_reader_reset();
// --- end of the astg reader
