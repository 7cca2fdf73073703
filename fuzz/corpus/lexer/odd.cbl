2      -    'NOTHING'.
           DISPLAY 'OPEN
       	 MOVE A # TO B.GOBACK
      $ == unterminated
           EXEC CICS RETURN
