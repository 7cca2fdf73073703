      * Account master record.
       01  ACCOUNT-RECORD.
           05  ACCT-ID                 PIC X(10).
           05  ACCT-NAME               PIC X(30).
           05  ACCT-BALANCE            PIC S9(9)V99 COMP-3.
           05  ACCT-CREDIT-LIMIT       PIC S9(9)V99 COMP-3.
           05  ACCT-STATUS-CODE        PIC X.
               88  ACCT-ACTIVE         VALUE 'A'.
               88  ACCT-CLOSED         VALUE 'C'.
