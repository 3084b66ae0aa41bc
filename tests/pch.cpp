// Owner of the tests precompiled header; intentionally empty.
