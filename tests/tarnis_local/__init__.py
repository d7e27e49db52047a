"""Local Tarnis service: the project's stand-in for the service, for tests and demos."""
