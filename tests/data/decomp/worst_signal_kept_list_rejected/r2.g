.model r2
.outputs s0 s1 s2 s3 s4
.graph
s1+ s4+ s2+ s0+
s4+ s3+
s3+ s1- s4-
s2+ s1-
s0+ s0-
s1- s3-
s4- s0-
s3- s2-
s2- s0-
s0- s1+
.marking {<s0-,s1+>}
.end
