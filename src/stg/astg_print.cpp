// The one text form of signs, transition labels, places and implicit places
// used by every message, log and written file that names a transition.
//
// Exports: sign_transition, astg_print_transition, astg_print_label,
// astg_print_place, astg_print_implicit_place.
#include "shell/shell.h"
#include "stg/stg_int.h"

const char *sign_transition(int transition_type, int sis_style) {
  switch (transition_type) {
    case ASTG_RISING: return "+";
    case ASTG_FALLING: return "-";
    case ASTG_SET_ONE: return "^1";
    case ASTG_SET_ZERO: return "^0";
    case ASTG_RECEIVE: return "?";
    case ASTG_SEND: return "!";
    case ASTG_TOGGLE: return sis_style ? "~" : "";
    case ASTG_HATCH: return "*";
    case ASTG_NONE: return "";
    default: kvn_internal_error("sign_transition: unknown transition type");
  }
}

void astg_print_label(FILE *stream, const char *name, int transition_type, int index) {
  std::fprintf(stream, "%s%s", name, sign_transition(transition_type, astg_sis_style()));
  if (index != 0) std::fprintf(stream, "/%d", index);
}

void astg_print_transition(FILE *stream, pn_trans *trans) {
  const astg_label *label = static_cast<const astg_label *>(trans->user_data);
  astg_print_label(stream, label->signal->name, label->type, label->index);
}

void astg_print_place(FILE *stream, pn_place *place) {
  const astg_place_info *info = static_cast<const astg_place_info *>(place->user_data);
  pn_edge *in_edge = nullptr;
  pn_edge *out_edge = nullptr;
  if (info->implicit) {
    lsFirstItem(place->in_edges, reinterpret_cast<lsGeneric *>(&in_edge), LS_NH);
    lsFirstItem(place->out_edges, reinterpret_cast<lsGeneric *>(&out_edge), LS_NH);
  }
  if (in_edge == nullptr || out_edge == nullptr) {
    // Not implicit, or an implicit place that has lost an arc: its name.
    std::fprintf(stream, "%s", info->name);
    return;
  }
  std::fputc('<', stream);
  astg_print_transition(stream, pn_e_source_trans(in_edge));
  std::fputc(',', stream);
  astg_print_transition(stream, pn_e_dest_trans(out_edge));
  std::fputc('>', stream);
}

void astg_print_implicit_place(FILE *stream, const astg_written_label *first, const astg_written_label *second) {
  std::fputc('<', stream);
  astg_print_label(stream, first->name, first->type, first->index);
  std::fputc(',', stream);
  astg_print_label(stream, second->name, second->type, second->index);
  std::fputc('>', stream);
}
