.model vme_rw
.inputs dsr dsw ldtack
.outputs d lds dtack
.graph
p0 dsr+ dsw+
dsr+ lds+
lds+ ldtack+
ldtack+ d+
d+ dtack+
dtack+ dsr-
dsr- d-
d- dtack- lds-
dsw+ d+/2
d+/2 lds+/2
lds+/2 ldtack+/2
ldtack+/2 d-/2
d-/2 dtack+/2
dtack+/2 dsw-
dsw- dtack-/2 lds-/2
dtack- p0
dtack-/2 p0
lds- p2
lds-/2 p2
p2 ldtack-
ldtack- p3
p3 lds+ lds+/2
.marking { p0 p3 }
.end
