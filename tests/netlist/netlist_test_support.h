// Fixture of the netlist tests: the run's BDD manager, signal variables
// made on demand, and one output network record freed with the fixture.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bdd/bdd.h"
#include "mapping/mapping_test_support.h"
#include "netlist/netlist.h"

namespace nettest_out {

// Runs a shell command, returns its exit status and (in *output) what it
// printed on either stream.
inline int run_command(const std::string &command, std::string *output) {
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) *output += buffer;
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class OutputNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvn_bdd_init();
    mgr = kvn_bdd_mgr;
  }
  void TearDown() override {
    if (net != nullptr) kvn_net_free(net);
  }
  // The output network of the model `name`, with don't-care set `dc`
  // (null: the empty set).
  kvn_net *make(const char *name = "model", bdd_handle dc = nullptr) {
    std::strncpy(model, name, sizeof model - 1);
    net = kvn_net_new(mgr, model, kvn_bdd_aux_vars, dc != nullptr ? dc : bdd_const_zero(mgr));
    return net;
  }
  // The signal variable of that name (made on first use).
  bdd_handle var(const std::string &name) {
    auto found = vars.find(name);
    if (found != vars.end()) return found->second;
    return vars[name] = kvn_bdd_new_var(name.c_str(), 1);
  }
  bdd_handle pin(int k) { return kvn_bdd_aux_vars[k]; }
  // New references, left behind: the next test makes the manager afresh.
  bdd_handle NOT(bdd_handle f) { return bdd_negation(mgr, f); }
  bdd_handle AND(bdd_handle f, bdd_handle g) { return bdd_conjunction(mgr, f, g); }
  bdd_handle OR(bdd_handle f, bdd_handle g) { return bdd_disjunction(mgr, f, g); }
  node_t *find(const char *name) { return network_find_node(net->network, name); }
  // The model "buf.g": output b follows input a through a buffer; names
  // renumbered and initial values computed, as before writing.
  void build_buffer() {
    make("buf.g");
    kvn_net_add_input_signal(net, var("a"), "a", 0);
    kvn_net_add_feedback_input(net, var("b"), "b", 0);
    kvn_create_DC_node(net);
    kvn_add_sgl_output_by_name(net, var("a"), "b");
    network_renumber_bracket_names(net->network);
    kvn_map_initial_values(net);
  }
  // A writer meeting a full disk stops the run with the fatal error naming
  // its format.
  void expect_write_error_is_fatal(void (*writer)(FILE *, kvn_net *), const std::string &format) {
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EXIT(writer(full, net), testing::ExitedWithCode(1),
                "^\\*\\*\\* FATAL ERROR: cannot write the " + format + " netlist\n$");
    std::fclose(full);
  }

  bdd_mgr *mgr = nullptr;
  kvn_net *net = nullptr;
  char model[128] = {0};
  std::map<std::string, bdd_handle> vars;
};

}  // namespace nettest_out
