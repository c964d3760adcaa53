.model pipe
.inputs ri ao
.outputs ai ro
.graph
ri+ ai+
ai+ ri-
ri- ai-
ai- ri+
ai+ ro+
ro+ ao+
ao+ ro-
ro- ao-
ao- ro+
ro+ ai-
ro- ai+
ai- ro-
.marking { <ai-,ri+> <ao-,ro+> <ro-,ai+> }
.end
