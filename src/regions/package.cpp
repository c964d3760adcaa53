// Translation unit that keeps the regions library non-empty until its modules land.
namespace kvn_regions_package {}
