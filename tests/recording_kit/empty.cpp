// Keeps the recording kit library non-empty until the kit lands.
