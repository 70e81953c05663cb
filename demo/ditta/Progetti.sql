-- A project of the first customer, in use.
INSERT INTO Progetti (IdProgetto, DsProgetto, FlStato, DataInizio, IdClienteTP, IdCliente) VALUES ('P1', 'Impianto elettrico capannone', 0, '2026-01-01 00:00:00.000', 'CL', 'C0001');
