# A VME bus controller that serves a read or a write cycle, chosen freely
# by the bus (dsr or dsw); a read releases lds with d, a write holds d
# until dsw falls.
.model vme_rw_choice
.inputs dsr dsw ldtack
.outputs d lds dtack
.graph
choice dsr+ dsw+
dsr+ lds+
lds+ ldtack+
ldtack+ d+
d+ dtack+
dtack+ dsr-
dsr- d- lds-
d- dtack-
dsw+ d+/1
d+/1 lds+/1
lds+/1 ldtack+/1
ldtack+/1 dtack+/1
dtack+/1 dsw-
dsw- d-/1
d-/1 dtack-/1 lds-/1
dtack- choice
dtack-/1 choice
lds- released
lds-/1 released
released ldtack-
ldtack- idle
idle lds+ lds+/1
.marking { choice idle }
.end
