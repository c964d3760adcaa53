// Translation unit that keeps the mapping library non-empty until its modules land.
namespace kvn_mapping_package {}
