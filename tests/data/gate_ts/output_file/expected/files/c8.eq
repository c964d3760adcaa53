# Number of literals for each signal (factored form)
# Nlits c 4

# Equations for generalized C-elements.
# 4 pull-up/down transistors.

# Pull-up and pull-down networks for signal c.
[c_set]   = a b;
[c_reset] = a' b';
