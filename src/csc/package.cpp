// Translation unit that keeps the csc library non-empty until its modules land.
namespace kvn_csc_package {}
