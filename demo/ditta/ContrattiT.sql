-- Contracts.
INSERT INTO ContrattiT (KContrattoT, IdContratto, DsContratto) VALUES (1, 'CT01', 'Contratto quadro Officine Meccaniche Rinaldi');
