// Translation unit that keeps the netlist library non-empty until its modules land.
namespace kvn_netlist_package {}
