// Translation unit that keeps the gatelib library non-empty until its modules land.
namespace kvn_gatelib_package {}
