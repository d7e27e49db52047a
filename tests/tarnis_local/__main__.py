import os
import sys

if not __package__:
    # run by path (python tests/tarnis_local): make the package importable
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    from tarnis_local.server import main
else:
    from .server import main

sys.exit(main())
