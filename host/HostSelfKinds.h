// The host's user-defined kinds beyond their first storage: every record
// carries an integer "select" (the tick of a selector with several
// choices), and the demo kinds gain a deleted record and a name whose
// second byte reads as a Latin letter, so that searches and lists show
// what they leave out.
#pragma once

class THostDatabase;

// The schema step.
void HostSchemaStepSelfKinds(THostDatabase& db);
