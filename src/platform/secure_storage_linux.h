#pragma once

namespace secureFile {

// Shortens the keyring's time limits (bus probe, keyring call) so tests of an unresponsive bus
// finish quickly. The defaults are 3 s and 30 s.
void setKeyringTimeoutsForTests(int probeMs, int callMs);

} // namespace secureFile
