// Translation unit that keeps the ts library non-empty until its modules land.
namespace kvn_ts_package {}
