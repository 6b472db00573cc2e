// The application frame (being written).
