-- Two commercial users of the orders: user 2 (no approval of his own, amount 5,000.00) answers to user 1, who approves.
INSERT INTO OrdiniCliAddetti (IdUtente, IdResponsabile, FlApprovazione, ImportoMin, FlUtilizzo) VALUES (1, 0, 1, 0, 0);
INSERT INTO OrdiniCliAddetti (IdUtente, IdResponsabile, FlApprovazione, ImportoMin, FlUtilizzo) VALUES (2, 1, 0, 5000, 0);
