// Translation unit that keeps the stg library non-empty until its modules land.
namespace kvn_stg_package {}
