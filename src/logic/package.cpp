// Translation unit that keeps the logic library non-empty until its modules land.
namespace kvn_logic_package {}
