.model chan
.channels c+ e-+
.internal_channels k(3)-
.outputs o
.graph
c? o+
o+ c!
c! e?
e? k!
k! k?
k? e!
e! o-
o- c?
.marking { <o-,c?> }
.end
