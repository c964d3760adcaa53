// Translation unit that keeps the network library non-empty until its modules land.
namespace kvn_network_package {}
