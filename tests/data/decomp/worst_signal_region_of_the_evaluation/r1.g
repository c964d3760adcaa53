.model r1
.inputs s2 s5
.outputs s0 s1 s3
.graph
s0+ s1- s3+
s1+ s1- s5+
s1- s2+
s3+ s3-
s3- s0-
s5+ s0-
s0- s5-
s2+ s2-
s2- s5-
s5- s0+ s1+
.marking {<s5-,s0+> <s5-,s1+>}
.end
