"""Route modules of the fake resource server.

Every module in this package is imported at start-up, in name order, and its
register(router) function is called once. See ../README.md.
"""
