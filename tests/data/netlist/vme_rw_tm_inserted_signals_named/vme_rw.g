.model vme_rw
.inputs dsr dsw ldtack
.outputs d lds dtack
.graph
p0 dsr+ dsw+
dsr+ lds+/1
lds+/1 ldtack+/1
ldtack+/1 d+/1
d+/1 dtack+/1
dtack+/1 dsr-
dsr- d-/1
d-/1 p1 p2
dsw+ d+/2
d+/2 lds+/2
lds+/2 ldtack+/2
ldtack+/2 d-/2
d-/2 dtack+/2
dtack+/2 dsw-
dsw- p1 p2
p1 dtack-
p2 lds-
lds- ldtack-
ldtack- p5
p5 lds+/1 lds+/2
dtack- p0
.marking { p0 p5 }
.end
