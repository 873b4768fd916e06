#pragma once

namespace tessaly {

// The four flags of the start-up gate. All are false at process start and keep their values for
// the whole process; the shell object (SharedResources) carries them under its own name, and the
// parts below the shell (the profile load) set them here.
struct StartupGate {
    static inline bool Authenticate = false;       // the account step of start-up is finished
    static inline bool loadCatalogMusic = false;   // the song catalog is loaded and its fetch is over
    static inline bool loadCatalogStore = false;   // the store product fetch has been started
    static inline bool completeLoadData = false;   // the stored profile and the language tables are loaded
};

} // namespace tessaly
