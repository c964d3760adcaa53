// Translation unit that keeps the bdd library non-empty until its modules land.
namespace kvn_bdd_package {}
