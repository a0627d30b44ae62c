#pragma once

// The release feed client: a constant value without state. Its checks land with the
// updater; the root only hands it to the update surface.
struct ReleaseClient {};
