      * Report detail line; :PFX: names the owner's prefix.
       01  :PFX:-RPT-DETAIL.
           05  :PFX:-RPT-ID            PIC X(10).
           05  FILLER                  PIC X(2) VALUE SPACES.
           05  :PFX:-RPT-NAME          PIC X(30).
           05  FILLER                  PIC X(2) VALUE SPACES.
           05  :PFX:-RPT-NOTE          PIC X(36).
